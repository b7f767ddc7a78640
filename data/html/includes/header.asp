<!-- The host site's page header and footer: CustomHeader("title") and CustomFooter() -->
