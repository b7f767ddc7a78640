<!--#include virtual="/includes/style.asp"-->
<!--#include virtual="/includes/header.asp"-->
<%
Response.Write CustomHeader("Unauthorized")
%>
<p>This page is not open to the guest login. Log in as another user to use it.</p>
<%Response.Write CustomFooter()%>
