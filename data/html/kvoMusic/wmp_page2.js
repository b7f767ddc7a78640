// The page of frame "hWMP": it takes the browser's player as it loads and
// reports the player's state into frame "hWMPStatus" through its form
// WMPStatus, which carries the page's slot (ClientAction) and number (page).
// kvohost gives a host folder a default file only where it has none: a
// change of this script takes a new file name, which the page names. Loaded
// in the page's head after the detection script; the player (window.player,
// whose script follows the page's <audio> element) is there by the page's
// load, when checkWMP runs.
//
// checkWMP finds the player and asks to take the browser's player
// (TakePlayer); UpdateStatus then copies the player's state into the form and
// submits it, every second, from two seconds on. The place in the current
// item goes with it, so that a page that takes the player over goes on from
// there, and the playlist's name, so that the plug-in started anew knows the
// browser's list again.
//
// The take names the page this tab showed before, kept in the tab's own
// storage (sessionStorage: a reload, Back and Forward, the back/forward cache
// and a tab the browser restores keep it; no address carries it), and whether
// this page is that tab's page made again from its history (a reload, Back,
// Forward, a restored tab, or one a phone reloads). The house decides
// (runtime/media/player_pages.h): a page that may not take it is answered
// with a page that stops its player and sends its window to say where the
// music plays, with "Play here instead". Nothing another site sets or
// withholds (a referrer, an opener) counts.
//
// A page that holds the player says so as it goes away (pagehide), with its
// last report (where it was as it went), and, shown again from the
// browser's back/forward cache, loads its window anew: the new page takes
// the player and goes on where the house has the music (the frames of a
// page kept there may load nothing more).
var taken = false;
function checkWMP() {
  if (detectWindowsMedia()) document.WMPStatus.status.value = 'y';
  TakePlayer();
}
// The page this tab showed before; this one is the page before the next.
function PageBefore(page) {
  var before = '';
  try {
    before = sessionStorage.getItem('kvoPlayerPage') || '';
    sessionStorage.setItem('kvoPlayerPage', page);
  } catch (e) {}
  return before;
}
// This tab's page made again from its history: the window's document was
// reloaded, or gone back or forward to (a tab the browser restores is), or
// loaded again after a phone discarded it.
function MadeAgain() {
  try {
    var top = window.parent.document;
    var entry = window.parent.performance.getEntriesByType('navigation')[0];
    return (entry != null && (entry.type == 'reload' || entry.type == 'back_forward')) || top.wasDiscarded === true;
  } catch (e) {
    return false;
  }
}
function TakePlayer() {
  var form = document.WMPStatus;
  if (form.status.value != 'y' || window.parent == window) return;
  form.event.value = 'take';
  form.before.value = PageBefore(form.page.value);
  form.again.value = MadeAgain() ? '1' : '';
  SendStatus();
  form.event.value = '';
  form.before.value = '';
  form.again.value = '';
  taken = true;
  setTimeout('UpdateStatus()', 2000);
}
// The player's state into the form.
function ReadPlayer() {
  var form = document.WMPStatus;
  if (player.currentMedia != null) form.sourceURL.value = player.currentMedia.name;
  form.playState.value = player.playState;
  if (player.currentMedia != null) form.count.value = player.currentMedia.duration;
  form.volume.value = player.settings.Volume;
  if (player.currentMedia != null) form.position.value = player.controls.currentPosition;
  var list = String(player.URL);
  try { form.playlist.value = decodeURIComponent(list.substring(list.lastIndexOf('/') + 1)); } catch (e) {}
}
// The form is sent in place: the status frame's page replaces its last in
// the tab's history (a report every second would add an entry each, each
// one more Back), to the form's address without a login (a frame may not
// be sent to an address that carries one; the browser has the login).
function SendStatus() {
  ReadPlayer();
  var form = document.WMPStatus;
  var frame = window.parent.frames[form.getAttribute('target')];
  if (frame == null) return;
  var address = new URL(form.action, location.href);
  address.username = '';
  address.password = '';
  address.search = new URLSearchParams(new FormData(form)).toString();
  frame.location.replace(address.href);
}
function UpdateStatus() {
  if (document.WMPStatus.status.value != 'y') return;
  SendStatus();
  setTimeout('UpdateStatus()', 1000);
}
window.addEventListener('pagehide', function () {
  var form = document.WMPStatus;
  if (!taken || form.status.value != 'y') return;
  try {
    ReadPlayer();
    var word = form.action + '?Frame=WMP&event=left';
    var fields = ['ClientAction', 'page', 'sourceURL', 'playState', 'count', 'position'];
    for (var n = 0; n < fields.length; n++) {
      word += '&' + fields[n] + '=' + encodeURIComponent(form[fields[n]].value);
    }
    navigator.sendBeacon(word);
  } catch (e) {}
});
window.addEventListener('pageshow', function (shown) {
  if (shown.persisted && taken && document.WMPStatus.status.value == 'y') window.parent.location.reload();
});
