#include "setup/setup_page.h"

#include <array>
#include <vector>

#include "common/text.h"
#include "players/player.h"  // for kPlayerTypeCount
#include "setup/control_table.h"

namespace kvo::setup {
namespace {

constexpr std::string_view kStyle = R"(<style>
body{font-family:Tahoma,Verdana,sans-serif;font-size:13px;background:#ece9d8;margin:12px}
h1{font-size:15px;margin:0 0 8px}
.tabs{display:flex;flex-wrap:wrap;gap:2px;border-bottom:1px solid #919b9c}
.tabs button{border:1px solid #919b9c;border-bottom:none;background:#f4f3ee;padding:4px 10px;cursor:pointer;font:inherit}
.tabs button.on{background:#fff;font-weight:bold}
.tab{display:none;background:#fff;border:1px solid #919b9c;border-top:none;padding:10px;min-height:380px}
.tab.on{display:flex;flex-wrap:wrap;align-content:flex-start;gap:10px}
fieldset{border:1px solid #d0d0bf;padding:6px 10px;margin:0}
legend{color:#0046d5}
.row{display:flex;align-items:center;gap:6px;margin:3px 0}
.row>span.l{min-width:170px}
input[type=text]{width:170px}
input.short{width:60px}
.marked{outline:2px solid #c00}
.notice{background:#fff3c4;border:1px solid #c9a400;padding:6px;margin-bottom:8px}
.bottom{margin-top:10px;display:flex;gap:12px;align-items:center}
.bottom button{min-width:80px}
.chooser{border:2px solid #0046d5;background:#fff;padding:8px;margin-bottom:8px}
.chooser ul{list-style:none;padding:0;max-height:260px;overflow:auto}
</style>)";

constexpr std::string_view kScript = R"(<script>
function showTab(i){document.querySelectorAll('.tab').forEach(function(t,k){t.classList.toggle('on',k==i)});
document.querySelectorAll('.tabs button').forEach(function(b,k){b.classList.toggle('on',k==i)});
document.getElementById('tabIndex').value=i}
function fire(e){document.getElementById('event').value=e;document.getElementById('setup').submit()}
function tick(box,field){document.getElementsByName(field)[0].value=box.checked?'1':'0'}
function pickColour(picker,field){var box=document.getElementsByName(field)[0];box.value=picker.value.substring(1).toUpperCase()}
document.querySelectorAll('input[data-grey]').forEach(function(b){b.indeterminate=true});
setInterval(function(){fetch(location.origin+location.pathname+'?keepalive='+document.getElementsByName('token')[0].value)},60000);
</script>)";

std::string E(std::string_view text) { return HtmlEscape(text); }

std::string Index(std::string_view name, int index) { return std::string(name) + std::to_string(index); }

class PageWriter {
 public:
  explicit PageWriter(const SetupForm& form) : form_(form) {}

  std::string& Out() { return out_; }

  static std::string Disabled(const Control& control) { return control.enabled ? "" : " disabled"; }
  std::string Marked(std::string_view name) const { return form_.MarkedField() == name ? " class=\"marked\"" : ""; }
  static std::string Tip(const Control& control) {
    return control.tooltip.empty() ? "" : " title=\"" + E(control.tooltip) + "\"";
  }

  void TextBox(std::string_view name, std::string_view label, bool short_box = false) {
    const Control& control = form_.At(name);
    if (!control.visible) return;
    out_ += "<div class=\"row\"><span class=\"l\">" + E(label) + "</span><input type=\"text\" name=\"" + E(name) +
            "\" value=\"" + E(control.value) + "\"" + Disabled(control) + Tip(control) +
            (short_box ? " class=\"short\"" : Marked(name)) + DblClick(name) + ">";
    if (IsColour(name)) {
      const std::int32_t colour = SetupForm::HtmlColorToLong(control.value);
      out_ += "<input type=\"color\" value=\"#" + SetupForm::ColorText(colour) + "\" list=\"customColours\" onchange=\"pickColour(this,'" +
              E(name) + "')\" aria-label=\"" + E(label) + " colour\">";
    }
    out_ += "</div>\n";
  }

  void CheckBox(std::string_view name, std::string_view caption, std::string_view event = {}) {
    const Control& control = form_.At(name);
    if (!control.visible) return;
    const std::string on_click = "tick(this,'" + E(name) + "')" + (event.empty() ? "" : ";fire('" + E(event) + "')");
    out_ += "<div class=\"row\"><label" + Tip(control) + "><input type=\"checkbox\" onclick=\"" + on_click + "\"" +
            (control.value == "1" ? " checked" : "") + (control.value == "2" ? " data-grey" : "") + Disabled(control) +
            ">" + E(caption) + "</label><input type=\"hidden\" name=\"" + E(name) + "\" value=\"" + E(control.value) +
            "\"></div>\n";
  }

  void Options(std::string_view name, std::string_view event = {}) {
    const Control& control = form_.At(name);
    const std::string on_change = event.empty() ? "" : " onchange=\"fire('" + E(event) + "')\"";
    for (std::size_t i = 0; i < control.items.size(); ++i) {
      bool disabled = !control.enabled;
      for (int item : control.disabled_items) disabled = disabled || item == static_cast<int>(i);
      static constexpr const char* kTargetTips[] = {"Click to edit the playlists used for browser pulldown",
                                                    "Click to edit the playlists used as Homeseer devices"};
      const std::string tip =
          name == "aPlaylistTargetOption" && i < 2 ? " title=\"" + E(kTargetTips[i]) + "\"" : std::string();
      out_ += "<div class=\"row\"><label" + tip + "><input type=\"radio\" name=\"" + E(name) + "\" value=\"" +
              std::to_string(i) + "\"" + (control.value == std::to_string(i) ? " checked" : "") +
              (disabled ? " disabled" : "") + on_change + ">" + E(control.items[i]) + "</label></div>\n";
    }
  }

  void Select(std::string_view name) {
    const Control& control = form_.At(name);
    out_ += "<select name=\"" + E(name) + "\"" + Disabled(control) + ">";
    for (std::size_t i = 0; i < control.items.size(); ++i) {
      out_ += "<option value=\"" + std::to_string(i) + "\"" + (control.value == std::to_string(i) ? " selected" : "") +
              ">" + E(control.items[i]) + "</option>";
    }
    out_ += "</select>";
  }

  // `face` is markup of our own shown instead of the caption.
  void Button(std::string_view name, std::string_view event, std::string_view tooltip = {},
              std::string_view face = {}) {
    const Control& control = form_.At(name);
    if (!control.visible) return;
    out_ += "<div class=\"row\"><button type=\"button\" id=\"" + E(name) + "\" onclick=\"fire('" + E(event) +
            "')\"" + Disabled(control) + (tooltip.empty() ? "" : " title=\"" + E(tooltip) + "\"") + ">" +
            (face.empty() ? E(control.caption) : std::string(face)) + "</button></div>\n";
  }

  void List(std::string_view name, std::string_view dblclick) {
    const Control& control = form_.At(name);
    out_ += "<select size=\"14\" style=\"min-width:200px\" name=\"" + E(name) + "\" ondblclick=\"fire('" +
            E(dblclick) + "')\">";
    for (std::size_t i = 0; i < control.items.size(); ++i) {
      out_ += "<option value=\"" + std::to_string(i) + "\"" + (control.value == std::to_string(i) ? " selected" : "") +
              ">" + E(control.items[i]) + "</option>";
    }
    out_ += "</select>";
  }

  void Label(std::string_view name) {
    const Control& control = form_.At(name);
    out_ += "<span id=\"" + E(name) + "\">" + E(control.caption) + "</span>";
  }

  // Every control of the table standing in this tab and group.
  void TableControls(std::string_view tab, std::string_view group) {
    for (const ControlRow& setting_control : SettingControls()) {
      if (setting_control.tab != tab || setting_control.group != group) continue;
      switch (setting_control.kind) {
        case ControlKind::kText: TextBox(setting_control.name, setting_control.label); break;
        case ControlKind::kCheck: CheckBox(setting_control.name, setting_control.label); break;
        case ControlKind::kOption: Options(setting_control.name); break;
      }
    }
  }

  void Open(std::string_view legend) { out_ += "<fieldset><legend>" + E(legend) + "</legend>\n"; }
  void Close() { out_ += "</fieldset>\n"; }
  void Group(std::string_view tab, std::string_view legend) {
    Open(legend);
    TableControls(tab, legend);
    Close();
  }

 private:
  // Boxes with a chooser open it on a double-click.
  static std::string DblClick(std::string_view name) {
    for (const char* box : {"aFromFilesPath", "aLibraryRoot", "aPlaylistPath", "aPlaylistPath2", "aAlbumCoverFolder",
                            "aLibraryDatabase"}) {
      if (name == box) return " ondblclick=\"fire('" + std::string(name) + "_DblClick')\" title=\"Double-click to choose\"";
    }
    if (name.starts_with("aExe")) {
      return " ondblclick=\"fire('aExe_DblClick " + std::string(name.substr(4)) + "')\"";
    }
    return {};
  }

  static bool IsColour(std::string_view name) {
    for (const char* colour : {"aTch", "aTci", "aTcb", "aTca", "aTcc", "aTcd", "aTce", "aTcf", "aTcg", "aBca", "aBcb"}) {
      if (name == colour) return true;
    }
    return false;
  }

  const SetupForm& form_;
  std::string out_;
};

void GeneralTab(PageWriter& w, const SetupForm& form) {
  w.Open("Client Screen Size");
  w.Out() += "<div class=\"row\"><span class=\"l\">Client IP</span><span>Screen Size</span></div>\n";
  for (int row = 0; row < kClientRows; ++row) {
    const Control& ip = form.At(Index("aIP", row));
    w.Out() += "<div class=\"row\"><input type=\"text\" name=\"" + Index("aIP", row) + "\" value=\"" + E(ip.value) +
               "\"" + PageWriter::Disabled(ip) + w.Marked(Index("aIP", row)) + ">";
    w.Select(Index("aIPSize", row));
    w.Out() += "</div>\n";
  }
  w.Close();
  w.Out() += "<div>";
  w.Button("aCreateHouseCode", "aCreateHouseCode_Click");
  w.Out() += "</div>";
  w.Group("General", "Generic Player Controls");
  w.Open("Remote Operations");
  w.TextBox("aStreamPort", "Streaming Server Port", true);
  w.Button("aUnloadWMP", "aUnloadWMP_Click");
  w.Button("aUnloadRemotes", "aUnloadRemotes_Click");
  w.Button("aUnloadRemotePlayers", "aUnloadRemotePlayers_Click");
  w.Close();
  w.Group("General", "Miscellaneous");
  w.Group("General", "Web Servers");
}

void SkinTab(PageWriter& w) {
  w.Group("Skin", "Background  Preferences");
  w.Group("Skin", "Text Color Preferences");
  w.Out() += "<fieldset>";
  w.TableControls("Skin", "");
  w.Out() += "</fieldset>";
  w.Group("Skin", "kvoMusic.jpg");
}

void ControlsTab(PageWriter& w, const SetupForm& form) {
  w.Group("Controls", "Icon Buttons");
  w.Open("VR Phrase");
  for (int i = 0; i < 12; ++i) w.TextBox(Index("aVRButton", i), form.At(Index("aVRButton", i)).caption);
  w.Close();
  w.Group("Controls", "Text Buttons");
  w.Group("Controls", "Lyrics Sites");
  w.Group("Controls", "Global Volume Selection");
  w.Open("VR Playlist and Status Phrase");
  w.TextBox("aVRButton12", "Playlist");
  w.TextBox("aVRButton13", "What is Playing");
  w.Close();
  w.Group("Controls", "Image Alternate Text");
}

void TtfTab(PageWriter& w, const SetupForm& form) {
  w.Out() += "<fieldset>";
  w.TableControls("TTF", "");
  w.Out() += "</fieldset>";
  w.Open("Track To File Virtual Devices");
  w.Out() += "<div style=\"display:flex;gap:16px\"><div>";
  for (int i = 0; i < kRoleDevices; ++i) {
    if (i == 8) w.Out() += "</div><div>";
    w.TextBox(Index("aTTFDevice", i), form.At(Index("aTTFDevice", i)).caption, true);
  }
  w.Out() += "</div></div>";
  w.Close();
}

void LibraryTab(PageWriter& w) {
  w.Open("Populate Database");
  w.TableControls("Library", "Populate Database");
  w.Button("aFromFiles", "aFromFiles_Click");
  w.Button("aMakeRemote", "aMakeRemote_Click");
  w.Button("aUpdateDBfromID3", "aUpdateDBfromID3_Click");
  w.Close();
  w.Open("ID3 Writing");
  w.Open("ID3 Version");
  w.TableControls("Library", "ID3 Version");
  w.Close();
  w.Open("Update Action");
  w.TableControls("Library", "Update Action");
  w.Close();
  w.Button("aID3", "aID3_Click");
  w.Close();
  w.Open("Shelf Wise");
  w.TableControls("Library", "Shelf Wise");
  w.Open("Reconcile Output");
  w.TableControls("Library", "Reconcile Output");
  w.Close();
  w.Button("aReconcile", "aReconcile_Click");
  w.Button("aDisconnect", "aDisconnect_Click");
  w.Close();
  w.Open("Lyrics and Biographies");
  w.Out() += "<div class=\"row\">";
  w.Button("aGetLyrics", "aGetLyrics_Click");
  w.Label("aLyricsPID");
  w.Out() += "</div><div class=\"row\">";
  w.Button("aGetBio", "aGetBio_Click");
  w.Label("aBioPID");
  w.Out() += "</div>";
  w.Close();
  w.Out() +=
      "<p>The partial updates \"From ID3 Reconcillation\" and \"Write Differences\" work from the table "
      "SpinnerID3Differences of the library database.</p>";
}

void BuildTab(PageWriter& w) {
  w.Open("Playlist Management");
  w.Open("Album Picker");
  w.TableControls("Build PL", "Album Picker");
  w.Button("aAlbumPicker", "aAlbumPicker_Click");
  w.Close();
  w.Group("Build PL", "Target Browser");
  w.Open("Auto Playlist Generation");
  w.TableControls("Build PL", "Auto Playlist Generation");
  w.Button("aBuildPlaylists", "aBuildPlaylists_Click");
  w.Close();
  w.Open("Artist Playlists");
  w.TableControls("Build PL", "Artist Playlists");
  w.Out() += "<div class=\"row\">tracks</div>";
  w.Close();
  w.Open("Convert Formats");
  w.Button("aPlaToM3u", "aPlaToM3u_Click");
  w.Button("aM3uToPla", "aM3uToPla_Click");
  w.Close();
  w.Close();
}

void PlaylistsTab(PageWriter& w) {
  w.Out() += "<div>";
  w.Open("Playlist Folder");
  w.Options("aPlaylistOption", "aPlaylistOption_Click");
  w.Close();
  w.Open("Target for ");
  w.Options("aPlaylistTargetOption", "aPlaylistTargetOption_Click");
  w.Close();
  w.Out() += "</div><div><div>Available Playlists</div>";
  w.List("aAvailablePlaylists", "aAvailablePlaylists_DblClick");
  w.Out() += "</div><div style=\"align-self:center\">";
  w.Button("aRightArrow", "aRightArrow_Click", "Click to move all playlists to selection", "&gt;&gt;");
  w.Out() += "<div>Move All</div>";
  w.Button("aLeftArrow", "aLeftArrow_Click", "Click to remove all selected playlist from selection", "&lt;&lt;");
  w.Button("aSameAs", "aSameAs_Click");
  w.Out() += "</div><div><div>";
  w.Label("aSelectedPlaylistLabel");
  w.Out() += "</div>";
  w.List("aSelectedPlaylists", "aSelectedPlaylists_DblClick");
  w.Out() += "</div>";
}

void PlayerRows(PageWriter& w, const SetupForm& form, int first, int last, std::string_view legend) {
  w.Open(legend);
  for (int row = first; row <= last && row < kPlayerRows; ++row) {
    const Control& label = form.At(Index("aExeLabel", row));
    if (!label.visible) continue;
    w.TextBox(Index("aExe", row), label.caption);
  }
  w.Close();
}

void PlayerTab1(PageWriter& w, const SetupForm& form) {
  w.Open("Number of Players");
  for (int t = 0; t < kPlayerTypeCount; ++t) {
    w.TextBox(Index("aPlayerTypeCount", t), form.At(Index("aPlayerTypeCount", t)).caption, true);
  }
  w.Close();
  w.Open("Audio Target Player");
  for (int row = 0; row < kPlayerRows; ++row) {
    const std::string name = Index("aPlayer", row);
    w.CheckBox(name, form.At(name).caption, "aPlayer_Click " + std::to_string(row));
  }
  w.Close();
  const Control& box = form.At("aDefaultPlayer");
  w.Open("Default and VR Player");
  w.Out() += "<input type=\"text\" name=\"aDefaultPlayer\" list=\"aDefaultPlayerList\" value=\"" + E(box.value) +
             "\"><datalist id=\"aDefaultPlayerList\">";
  for (const auto& item : box.items) w.Out() += "<option value=\"" + E(item) + "\">";
  w.Out() += "</datalist>";
  w.Close();
  PlayerRows(w, form, 0, 6, "Executable Path or Network Identification for Players");
}

}  // namespace

void ChooserPanel(std::string& out, const Chooser& chooser) {
  const auto button = [&](const std::string& event, std::string_view text) {
    out += "<button type=\"button\" data-ev=\"" + E(event) + "\" onclick=\"fire(this.dataset.ev)\">" + E(text) +
           "</button>";
  };
  out += "<div class=\"chooser\" role=\"dialog\" aria-label=\"" + E(chooser.Title()) + "\"><b>" + E(chooser.Title()) +
         "</b><div class=\"row\">Folder: <span id=\"chooserFolder\">" + E(chooser.Folder()) + "</span></div><div class=\"row\">";
  for (std::size_t i = 0; i < chooser.Roots().size(); ++i) {
    button("Chooser_Root " + std::to_string(i), chooser.Roots()[i].string());
  }
  out += "</div><div class=\"row\">";
  button("Chooser_Up", "Up one folder");
  out += "</div><ul>";
  for (const std::string& name : chooser.Subfolders()) {
    out += "<li>";
    button("Chooser_Enter " + name, "[" + name + "]");
    out += "</li>";
  }
  for (const std::string& name : chooser.Files()) {
    out += "<li>";
    button("Chooser_File " + name, name);
    out += "</li>";
  }
  out += "</ul><div class=\"row\">";
  if (chooser.KindOf() == Chooser::Kind::kFolder) button("Chooser_Choose", "Choose this folder");
  button("Chooser_Cancel", "Cancel");
  out += "</div></div>\n";
}

std::string SetupPage(const SetupForm& form, std::string_view token, std::string_view notice, int shown_tab) {
  const std::size_t shown = shown_tab >= 0 && shown_tab < 10 ? static_cast<std::size_t>(shown_tab) : 0;
  PageWriter w(form);
  std::string& out = w.Out();
  out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>kvoMusic Configuration Setup</title>";
  out += kStyle;
  out += "</head><body>\n<h1>kvoMusic Configuration Setup</h1>\n";
  if (!notice.empty()) out += "<div class=\"notice\" role=\"alert\">" + E(notice) + "</div>\n";
  if (form.LoadFailureMarker() >= 0) {
    out += "<div class=\"notice\" role=\"alert\">The settings could not all be read (frmSetup Form_Load " +
           std::to_string(form.LoadFailureMarker()) + "); Update will save nothing.</div>\n";
  }
  out += "<form id=\"setup\" method=\"post\" action=\"" + std::string(kSetupPath) + "\">\n";
  out += "<input type=\"hidden\" name=\"token\" value=\"" + E(token) + "\">";
  out += "<input type=\"hidden\" name=\"event\" id=\"event\" value=\"\">";
  out += "<input type=\"hidden\" name=\"tabIndex\" id=\"tabIndex\" value=\"" + std::to_string(shown) + "\">\n";
  if (form.ChooserShown().IsOpen()) ChooserPanel(out, form.ChooserShown());
  out += "<datalist id=\"customColours\">";
  for (const std::int32_t colour : form.CustomColours()) {
    out += "<option value=\"#" + ToLowerAscii(SetupForm::ColorText(colour)) + "\">";
  }
  out += "</datalist>\n<div class=\"tabs\">";
  const auto tabs = Tabs();
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    out += "<button type=\"button\" onclick=\"showTab(" + std::to_string(i) + ")\"" + (i == shown ? " class=\"on\"" : "") +
           ">" + E(tabs[i]) + "</button>";
  }
  out += "</div>\n";
  const auto tab = [&](std::size_t i, auto body) {
    out += "<div class=\"tab" + std::string(i == shown ? " on" : "") + "\" id=\"tab" + std::to_string(i) + "\">\n";
    body();
    out += "</div>\n";
  };
  tab(0, [&] { GeneralTab(w, form); });
  tab(1, [&] {
    for (const char* group : {"Folder Identification", "Library Structure", "Shared Drive Names",
                              "Server- Relative File Locations", "Full Path File Locations"}) {
      w.Group("Files", group);
    }
  });
  tab(2, [&] { SkinTab(w); });
  tab(3, [&] { ControlsTab(w, form); });
  tab(4, [&] { TtfTab(w, form); });
  tab(5, [&] { LibraryTab(w); });
  tab(6, [&] { BuildTab(w); });
  tab(7, [&] { PlaylistsTab(w); });
  tab(8, [&] { PlayerTab1(w, form); });
  tab(9, [&] {
    PlayerRows(w, form, 7, kPlayerRows - 1, "Executable Path or Network Identification for Players (Continuted)");
  });
  out +=
      "<div class=\"bottom\"><button type=\"button\" onclick=\"fire('aUpdate_Click')\">Update</button>"
      "<button type=\"button\" onclick=\"fire('aCancel_Click')\">Cancel</button>";
  w.Label("lblVer");
  w.Label("aHouseCodelLabel");
  out += "</div>\n</form>\n";
  out += kScript;
  out += "</body></html>\n";
  return out;
}

std::string ClosedPage(std::string_view message) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>kvoMusic Configuration Setup</title>" +
         std::string(kStyle) + "</head><body><h1>kvoMusic Configuration Setup</h1><p id=\"closed\">" + E(message) +
         "</p><p><a href=\"" + std::string(kSetupPath) + "\">Open the setup window again</a></p></body></html>\n";
}

}  // namespace kvo::setup
