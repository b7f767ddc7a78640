/*
 * Checks the text of the two hidden polling pages and the helpers that write their command
 * language. HiddenFrame puts queued commands into a script string, the echoed state into a form
 * that the page submits again on a timer, and one more form per trigger. HiddenFrameWDT builds the
 * watchdog page, whose countdown submits its own form. Two tests compare a whole page, so a change
 * to the markup or its order shows up there.
 */
#include <gtest/gtest.h>

#include "web/hidden_frame.h"
#include "web/monitor.h"

namespace kvo::web {
namespace {

// The page's fixed script: the reader of the command items and the interpreter.
std::string Script(std::string_view page) {
  // Cuts from the first "var key=" up to the first closing script tag. The golden test takes this
  // part from the page under test itself, so its comparison pins what surrounds the fixed script
  // and not the script's own wording.
  const auto start = page.find("var key=");
  const auto end = page.find("</script>");
  return std::string(page.substr(start, end - start));
}

// Five poll seconds become a submit after 5000 ms and a new round after 10000 ms. Triggers are
// split at bars and their parts at double commas: the first has a blank action and the frame R2A,
// so its form gets both fields, while the second has only attributes and gets the action "yes" and
// no Frame field.
TEST(HiddenFrame, GoldenPageWithCommandsTriggersAndState) {
  const std::string page = HiddenFrame(
      "Frame.name=FR2B|play.src=/b/02_play.gif|", 5, "0~playing~Rock^n3",
      "TARGET='FR2A' ACTION='/kvoMusic/kvoMusic.asp',, ,,R2A|TARGET='hWMP' ACTION='/x'", "Monitor");
  const std::string expected =
      "<HTML><HEAD><SCRIPT LANGUAGE='JavaScript'>"
      "var command=\"Frame.name=FR2B|play.src=/b/02_play.gif|\";"
      "var i = 0;var targetForm;var targetFrame;"
      "function UpdateStatus() {"
      "setTimeout('SubmitInPlace(document.hiddenForm)',5000);setTimeout('UpdateStatus()',10000);"
      "try{var w=parent.frames['hWMP'].document.WMPStatus;"
      "document.hiddenForm.page.value=w&&w.page?w.page.value:'';}catch(e){}" +
      Script(page) +
      "</script></HEAD><BODY onLoad='UpdateStatus()'>"
      "<form NAME='hiddenForm' METHOD='get'>"
      "<input type='hidden' name='ClientAction' value='0~playing~Rock^n3'>"
      "<input type='hidden' name='Frame' value='Monitor'>"
      "<input type='hidden' name='page' value=''></form>"
      "<form NAME='triggerForm0' METHOD='get' TARGET='FR2A' ACTION='/kvoMusic/kvoMusic.asp'>"
      "<input type='hidden' name='ClientAction' value=''>"
      "<input type='hidden' name='Frame' value='R2A'></form>"
      "<form NAME='triggerForm1' METHOD='get' TARGET='hWMP' ACTION='/x'>"
      "<input type='hidden' name='ClientAction' value='yes'></form>"
      "</BODY></HTML>";
  EXPECT_EQ(page, expected);
  // The trigger forms are submitted only if no command failed, in the order in which they were
  // given.
  EXPECT_NE(page.find("if(!failed){SubmitTrigger(document.triggerForm0);SubmitTrigger(document.triggerForm1);}}"), std::string::npos);
}

// A poll time of -5 is replaced by 30 seconds, which gives 30000 ms for the submit and twice that
// for the next round. An empty frame name leaves out the Frame field, and an empty trigger text
// adds no trigger forms.
TEST(HiddenFrame, PollSecondsBelowZeroCountAsThirtyAndZeroSchedulesNothing) {
  const std::string negative = HiddenFrame("", -5, "", "", "Monitor");
  EXPECT_NE(negative.find("setTimeout('SubmitInPlace(document.hiddenForm)',30000);setTimeout('UpdateStatus()',60000);"),
            std::string::npos);
  const std::string zero = HiddenFrame("", 0, "", "", "");
  EXPECT_EQ(zero.find("setTimeout('document.hiddenForm"), std::string::npos);
  EXPECT_EQ(zero.find("name='Frame'"), std::string::npos);
  EXPECT_EQ(zero.find("triggerForm"), std::string::npos);
}

// The two places need different escapes: inside the script string, quotes and angle brackets
// become hex escapes and the backslash is doubled, while attribute values use HTML entities. A raw
// closing script tag would end the script even within a string.
TEST(HiddenFrame, OutsideTextCannotLeaveTheScriptStringOrTheAttribute) {
  const std::string page = HiddenFrame("a.src=x\"</script><b>\\|", 5, "x'><script>", "", "Mon'itor");
  EXPECT_NE(page.find("var command=\"a.src=x\\x22\\x3c/script\\x3e\\x3cb\\x3e\\\\|\";"), std::string::npos);
  EXPECT_NE(page.find("value='x&#39;&gt;&lt;script&gt;'"), std::string::npos);
  EXPECT_NE(page.find("value='Mon&#39;itor'"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

// CommandText takes finished items, so it keeps the bar that ends them. CommandValue takes a
// single value, where a bar would start a new item, and turns it into a dash.
TEST(CommandLanguage, QuotesBecomeCaretsAndBarsCannotStartItems) {
  EXPECT_EQ(CommandText("cover.src=Don't.jpg|"), "cover.src=Don^t.jpg|");
  EXPECT_EQ(CommandValue("a|Location.name=http://x"), "a-Location.name=http://x");
}

// A form's elements collection has no image inputs or images, so a source
// set through it could never reach an element: frmsrc finds the name anywhere
// in the target form. (The browser tests run it on a real form.)
TEST(HiddenFrame, FormSourceLooksTheNameUpInTheWholeForm) {
  const std::string page = HiddenFrame("Form.name=f|pic.frmsrc=/b/x.gif|", 0, "", "", "");
  EXPECT_EQ(page.find("elements[key].src"), std::string::npos);
  EXPECT_NE(page.find("else if(type=='frmsrc'){FormElement(d,key).src=value;}"), std::string::npos);
  // Elements with the same name outside the target form are skipped, and null is returned when the
  // form holds none.
  EXPECT_NE(page.find("function FormElement(d,key){var f=d.forms[targetForm];var list=d.getElementsByName(key);"
                      "for(var n=0;n<list.length;n++){if(f.contains(list[n]))return list[n];}return null;}"),
            std::string::npos);
}

// TriggerWDT sets the count to 15, submits the form and calls checkWDT, which lowers it to 14 at
// once and then by one each second. It falls below zero 15 seconds after the trigger, and the form
// is submitted again unless something has set wdt anew in the meantime.
TEST(Watchdog, GoldenPage) {
  const std::string expected =
      "<HTML><HEAD><SCRIPT LANGUAGE='JavaScript'>" + std::string(kFrameFormsScript) +
      "function TriggerWDT(){  document.WDTForm.wdt.value = '15';  SubmitInPlace(document.WDTForm);  checkWDT();}"
      "function checkWDT(){  document.WDTForm.wdt.value = document.WDTForm.wdt.value - 1;"
      "  if (document.WDTForm.wdt.value < 0) TriggerWDT();  else setTimeout('checkWDT()',1000);}"
      "</script></HEAD><BODY onLoad='TriggerWDT()'>"
      "<form NAME='WDTForm' METHOD='get' TARGET='hMonitor' ACTION='/kvoMusic/kvoMusic.asp'>"
      "<input type='hidden' name='ClientAction' value=''>"
      "<input type='hidden' name='wdt' value=''>"
      "<input type='hidden' name='Frame' value='Monitor'></form></BODY></HTML>";
  EXPECT_EQ(HiddenFrameWDT("TARGET='hMonitor' ACTION='/kvoMusic/kvoMusic.asp'", "15", "", "Monitor"), expected);
}

}  // namespace
}  // namespace kvo::web
