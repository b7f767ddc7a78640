#include "web/hidden_frame.h"

#include "common/text.h"

namespace kvo::web {

const std::string_view kFrameFormsScript =
    // A frame that shows no page of the house (the browser's error page while
    // the host was down) cannot be read, and is not the one looked for.
    "function FindFrame(w,n){"
    "for(var k=0;k<w.frames.length;k++){var f=w.frames[k];try{if(f.name==n)return f;"
    "var r=FindFrame(f,n);if(r)return r;}catch(e){}}return null;}"
    // A frame by the name its element gives it, also one whose page cannot
    // be read (the watchdog brings back a frame left on the browser's error
    // page while the host was down).
    "function NamedFrame(w,n){try{var f=w.frames[n];if(f)return f;}catch(e){}"
    "for(var k=0;k<w.frames.length;k++){try{var r=NamedFrame(w.frames[k],n);if(r)return r;}catch(e){}}return null;}"
    // The address a GET form sends to: its action with the form's fields as
    // its query, without a login (a frame may not be sent to an address
    // that carries one; the browser sends the login it has for the site).
    "function SubmitInPlace(f){var t=f.getAttribute('target')||'';var w=t==''?window:NamedFrame(top,t);if(!w)return;"
    "var u=new URL(f.action,location.href);u.username='';u.password='';u.hash='';"
    "u.search=new URLSearchParams(new FormData(f)).toString();w.location.replace(u.href);}";

namespace {

// The interpreter the page carries: reads the items of `command` and applies
// them to the frames of the frameset.
constexpr std::string_view kInterpreter =
    // A trigger for a frame of the window reloads it in place; one for a
    // window ("_top", "_blank") goes as a page the household opened. One
    // whose frame the window does not hold (yet) is not sent.
    "function SubmitTrigger(f){var t=f.getAttribute('target')||'';"
    "if(t.charAt(0)=='_')f.submit();else if(t==''||FindFrame(top,t))SubmitInPlace(f);}"
    // A form's elements collection leaves out image inputs and images, the
    // elements that have a source: frmsrc looks the name up in the whole form.
    "function FormElement(d,key){var f=d.forms[targetForm];var list=d.getElementsByName(key);"
    "for(var n=0;n<list.length;n++){if(f.contains(list[n]))return list[n];}return null;}"
    "function Apply(key,type,value){"
    "if(key=='Frame'){targetFrame=FindFrame(top,value);return;}"
    "if(key=='Form'){targetForm=value;return;}"
    "if(key=='Location'){parent.location.href=value;return;}"
    "var d=targetFrame.document;"
    "if(type=='src'){d.images[key].src=value;}"
    "else if(type=='alt'){d.images[key].alt=value;}"
    "else if(type=='value'){d.forms[targetForm].elements[key].value=value;}"
    "else if(type=='frmsrc'){FormElement(d,key).src=value;}"
    "else if(type=='href'){d.getElementsByName(key)[0].textContent=value;}"
    "else if(type=='url'){targetFrame.player.URL=value;}"
    "else if(type=='volume'){targetFrame.player.settings.volume=value;}"
    // A step of the level the player plays at (the player keeps it within 0 to 100).
    "else if(type=='volumestep'){var s=targetFrame.player.settings;s.volume=s.volume+Number(value);}"
    "else if(type=='playitem'){targetFrame.player.controls.playItem(targetFrame.player.currentPlaylist.item(value));}"
    // The place in the current item, in seconds (a page that takes the player over goes on from there).
    "else if(type=='position'){targetFrame.player.controls.currentPosition=Number(value);}"
    // A sound file put into the player's playlist before an item ("number,address").
    "else if(type=='insertitem'){var p=targetFrame.player;var c=value.indexOf(',');"
    "p.currentPlaylist.insertItem(Number(value.substring(0,c)),p.newMedia(value.substring(c+1)));}"
    "else if(type=='controls'){"
    "if(value=='next'||value=='pause'||value=='play'||value=='stop'||value=='previous'){"
    "targetFrame.player.controls[value]();}"
    "else if(value=='mute'){targetFrame.player.settings.mute=!targetFrame.player.settings.mute;}}"
    "}";

constexpr std::string_view kGetItem =
    "function GetItem(delimit){"
    "var s='';"
    "while(i<command.length){var c=command.charAt(i);i++;"
    "if(c==delimit)return s;"
    "if(c=='^')c=\"'\";"
    "s+=c;}"
    "return '';}";

struct Trigger {
  std::string attributes;
  std::string client_action;
  bool has_frame = false;
  std::string frame;
};

std::vector<Trigger> ParseTriggers(std::string_view triggers) {
  std::vector<Trigger> list;
  if (triggers.empty()) return list;
  for (const std::string& entry : Split(triggers, "|")) {
    const std::vector<std::string> parts = Split(entry, ",,");
    Trigger trigger;
    trigger.attributes = std::string(Trim(parts[0]));
    trigger.client_action = parts.size() > 1 ? std::string(Trim(parts[1])) : "yes";
    if (parts.size() > 2) {
      trigger.has_frame = true;
      trigger.frame = std::string(Trim(parts[2]));
    }
    list.push_back(std::move(trigger));
  }
  return list;
}

void AddHiddenField(std::string& page, std::string_view name, std::string_view value) {
  page += "<input type='hidden' name='";
  page += name;
  page += "' value='";
  page += HtmlEscape(value);
  page += "'>";
}

}  // namespace

std::string CommandText(std::string_view text) { return ReplaceAll(text, "'", "^"); }

std::string CommandValue(std::string_view text) { return ReplaceAll(text, "|", "-"); }

std::string ScriptString(std::string_view text) { return "\"" + JsStringText(text) + "\""; }

int HiddenFramePeriod(int poll_seconds) noexcept { return poll_seconds < 0 ? 30 : poll_seconds; }

std::string HiddenFrame(std::string_view commands, int poll_seconds, std::string_view state,
                        std::string_view triggers, std::string_view frame_name) {
  poll_seconds = HiddenFramePeriod(poll_seconds);
  const std::vector<Trigger> trigger_list = ParseTriggers(triggers);
  std::string page;
  page.reserve(2048 + kFrameFormsScript.size() + kInterpreter.size() + commands.size() + state.size() + triggers.size());
  page += "<HTML><HEAD>";
  page += "<SCRIPT LANGUAGE='JavaScript'>";
  page += "var command=\"";
  page += JsStringText(commands);
  page += "\";";
  page += "var i = 0;var targetForm;var targetFrame;";
  page += "function UpdateStatus() {";
  if (poll_seconds > 0) {
    page += "setTimeout('SubmitInPlace(document.hiddenForm)',";
    page += std::to_string(poll_seconds * 1000LL);
    page += ");setTimeout('UpdateStatus()',";
    page += std::to_string(poll_seconds * 2000LL);
    page += ");";
  }
  // The poll names the media player page of its window (frame "hWMP"), if
  // any: the commands queued for a browser's player go only to the window
  // whose page plays.
  page +=
      "try{var w=parent.frames['hWMP'].document.WMPStatus;"
      "document.hiddenForm.page.value=w&&w.page?w.page.value:'';}catch(e){}";
  // A command for a frame the window does not have stops the commands after
  // it and the triggers; one for a frame whose page is still loading (the
  // frames of a window gone back to, or shown again after the house
  // restarted) changes nothing and the rest go on. The poll goes on.
  page +=
      "var key='x',failed=false;while(key!=''&&!failed){key=GetItem('.');if(key!=''){var type=GetItem('=');"
      "if(type!=''){var value=GetItem('|');try{Apply(key,type,value);}catch(e){if(!targetFrame)failed=true;}}}}";
  page += "if(!failed){";
  for (std::size_t n = 0; n < trigger_list.size(); ++n) {
    page += "SubmitTrigger(document.triggerForm";
    page += std::to_string(n);
    page += ");";
  }
  page += "}}";
  page += kFrameFormsScript;
  page += kInterpreter;
  page += kGetItem;
  page += "</script>";
  page += "</HEAD>";
  page += "<BODY onLoad='UpdateStatus()'>";
  page += "<form NAME='hiddenForm' METHOD='get'>";
  AddHiddenField(page, "ClientAction", state);
  if (!frame_name.empty()) AddHiddenField(page, "Frame", frame_name);
  AddHiddenField(page, "page", "");
  page += "</form>";
  for (std::size_t n = 0; n < trigger_list.size(); ++n) {
    const Trigger& trigger = trigger_list[n];
    page += "<form NAME='triggerForm";
    page += std::to_string(n);
    page += "' METHOD='get' ";
    page += trigger.attributes;
    page += ">";
    AddHiddenField(page, "ClientAction", trigger.client_action);
    if (trigger.has_frame) AddHiddenField(page, "Frame", trigger.frame);
    page += "</form>";
  }
  page += "</BODY>";
  page += "</HTML>";
  return page;
}

}  // namespace kvo::web
