// Whether this browser can run the page of frame "hWMP": detectWindowsMedia()
// is true when the player can play audio, or, in a browser that runs
// VBScript, when the media-player control can be created. The page sets
// javascriptVersion1_1 before it loads this script. kvohost gives a host
// folder a default file only where it has none: a change of this script
// takes a new file name, which the page names.
var detectableWithVB = false;
var pluginFound = false;
function goURL(daURL) {
  if (javascriptVersion1_1) window.location.replace(daURL);
  else window.location = daURL;
  return;
}
function redirectCheck(pluginFound, redirectURL, redirectIfFound) {
  if (redirectURL && ((pluginFound && redirectIfFound) || (!pluginFound && !redirectIfFound))) goURL(redirectURL);
  return pluginFound;
}
function canDetectPlugins() {
  return detectableWithVB || (navigator.plugins && navigator.plugins.length > 0);
}
// The page's player is an <audio> element: it is found when this
// browser plays audio through one.
function canPlayAudio() {
  try {
    var audio = document.createElement('audio');
    return !!(audio.canPlayType && (audio.canPlayType('audio/mpeg') != '' || audio.canPlayType('audio/wav') != ''));
  } catch (e) {
    return false;
  }
}
function detectWindowsMedia(redirectURL, redirectIfFound) {
  pluginFound = canPlayAudio();
  if (!pluginFound && detectableWithVB) pluginFound = detectActiveXControl('WMPlayer.OCX.7');
  return redirectCheck(pluginFound, redirectURL, redirectIfFound);
}
function detectPlugin() {
  var daPlugins = detectPlugin.arguments;
  var pluginFound = false;
  if (navigator.plugins && navigator.plugins.length > 0) {
    for (var i = 0; i < navigator.plugins.length; i++) {
      var numFound = 0;
      for (var n = 0; n < daPlugins.length; n++) {
        if (navigator.plugins[i].name.indexOf(daPlugins[n]) >= 0 ||
            navigator.plugins[i].description.indexOf(daPlugins[n]) >= 0) numFound++;
      }
      if (numFound == daPlugins.length) { pluginFound = true; break; }
    }
  }
  return pluginFound;
}
// Written while the page is parsed, the VBScript element follows this
// script's own (its closing tag split, as a script inside a page needs).
if (navigator.userAgent.indexOf('MSIE') != -1 && navigator.userAgent.indexOf('Win') != -1) {
  document.writeln('<script language="VBscript">');
  document.writeln('detectableWithVB = False');
  document.writeln('If ScriptEngineMajorVersion >= 2 then');
  document.writeln('  detectableWithVB = True');
  document.writeln('End If');
  document.writeln('Function detectActiveXControl(activeXControlName)');
  document.writeln('  on error resume next');
  document.writeln('  detectActiveXControl = False');
  document.writeln('  If detectableWithVB Then');
  document.writeln('     detectActiveXControl = IsObject(CreateObject(activeXControlName))');
  document.writeln('  End If');
  document.writeln('End Function');
  document.writeln('</scr' + 'ipt>');
}
