// The media player of frame "hWMP": the members of the media-player control
// that the page's reports and the hidden frame's commands use, over the
// page's <audio> element (ID 'player'). kvohost gives a host folder a
// default file only where it has none: a change of these members takes a
// new file name, which the page names. Loaded right after that element; the
// page's scripts and the hidden frame reach it as window.player.
//
// playState numbers: 0 undefined, 1 stopped, 2 paused, 3 playing,
// 8 media ended, 9 transitioning, 10 ready. No member throws: a playlist
// that cannot be fetched leaves the player empty, a browser that refuses to
// start sound or an item that cannot be loaded leaves it ready (10) on that
// item, and the next play tries again.
var player = (function (audio) {
  var items = [];
  var index = -1;
  var state = 0;
  var address = '';
  var loading = 0;          // counts URL assignments; an older fetch is dropped
  var loaded = false;       // the audio element holds items[index]
  var stopping = false;     // a pause that the player itself asked for
  var endTimer = null;
  var volume = 100;
  var autoStart = true;

  // The name of an item without #EXTINF title: its file name without extension.
  function fileName(path) {
    var name = path.replace(/[?#].*$/, '');
    name = name.substring(Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\')) + 1);
    try { name = decodeURIComponent(name); } catch (e) { /* kept as it stands */ }
    var dot = name.lastIndexOf('.');
    return dot > 0 ? name.substring(0, dot) : name;
  }

  function media(name, source, duration) {
    var item = { name: name, sourceURL: source, duration: duration };
    item.getItemInfo = function (attribute) { return attribute == 'Title' ? item.name : ''; };
    return item;
  }

  // The items of an .m3u text: every line that is neither empty nor a "#"
  // line, its #EXTINF line giving its name (the text after the first ",")
  // and its duration until the audio knows better.
  function parse(text, base) {
    var list = [];
    var title = '';
    var seconds = 0;
    var lines = text.split(/\r?\n/);
    for (var n = 0; n < lines.length; n++) {
      var line = lines[n].trim();
      if (line.indexOf('#EXTINF:') == 0) {
        var info = line.substring(8);
        var comma = info.indexOf(',');
        seconds = parseFloat(comma < 0 ? info : info.substring(0, comma));
        if (!(seconds > 0)) seconds = 0;
        title = comma < 0 ? '' : info.substring(comma + 1).trim();
        continue;
      }
      if (line == '' || line.charAt(0) == '#') continue;
      var source = line;
      try { source = new URL(line, base).href; } catch (e) { /* kept as it stands */ }
      list.push(media(title != '' ? title : fileName(line), source, seconds));
      title = '';
      seconds = 0;
    }
    return list;
  }

  function clearEnd() {
    if (endTimer != null) clearTimeout(endTimer);
    endTimer = null;
  }

  function halt() {
    clearEnd();
    stopping = true;
    try { audio.pause(); } catch (e) { /* nothing to pause */ }
    stopping = false;
  }

  // Starts item n from its beginning.
  function start(n) {
    if (n < 0 || n >= items.length) return;
    halt();
    index = n;
    loaded = false;
    resume();
  }

  // Plays the current item, loading it first when the audio does not hold it.
  function resume() {
    if (index < 0) return;
    clearEnd();
    if (!loaded) {
      audio.src = items[index].sourceURL;
      loaded = true;
    }
    state = 9;
    var started;
    try {
      started = audio.play();
    } catch (e) {
      state = 10;
      return;
    }
    if (started && started.catch) {
      started.catch(function (error) {
        // A refusal to start sound before a click, or an item that failed.
        if (error && error.name == 'AbortError') return;  // another item took its place
        if (state == 9) state = 10;
      });
    }
  }

  audio.addEventListener('playing', function () { clearEnd(); state = 3; });
  audio.addEventListener('pause', function () {
    if (!stopping && state == 3) state = 2;
  });
  audio.addEventListener('error', function () {
    loaded = false;  // loaded again at the next play
    state = 10;
  });
  audio.addEventListener('ended', function () {
    if (index + 1 < items.length) {
      start(index + 1);
      return;
    }
    state = 8;
    endTimer = setTimeout(function () { endTimer = null; if (state == 8) state = 1; }, 2000);
  });

  var controls = {
    play: function () {
      if (index < 0) { start(0); return; }
      if (state == 3) return;
      resume();
    },
    pause: function () {
      if (index < 0 || state == 1) return;
      halt();
      state = 2;
    },
    stop: function () {
      if (index < 0) return;
      halt();
      try { audio.currentTime = 0; } catch (e) { /* not loaded */ }
      state = 1;
    },
    next: function () {
      if (index + 1 < items.length) start(index + 1);
    },
    previous: function () {
      if (index > 0) start(index - 1);
      else if (index == 0) start(0);
    },
    playItem: function (item) {
      start(items.indexOf(item));
    }
  };

  var settings = {};
  function setVolume(value) {
    var level = Math.round(Number(value));
    if (!(level >= 0)) level = 0;
    if (level > 100) level = 100;
    volume = level;
    audio.volume = level / 100;
  }
  Object.defineProperty(settings, 'volume', { get: function () { return volume; }, set: setVolume });
  Object.defineProperty(settings, 'Volume', { get: function () { return volume; }, set: setVolume });
  Object.defineProperty(settings, 'mute', {
    get: function () { return audio.muted; },
    set: function (value) { audio.muted = !!value; }
  });
  Object.defineProperty(settings, 'autoStart', {
    get: function () { return autoStart; },
    set: function (value) { autoStart = !!value; }
  });

  // The edits keep the item being played playing, at its new number.
  var currentPlaylist = {
    item: function (n) { return items[n]; },
    // Puts the item (one of newMedia) before item n; past the end: after the last.
    insertItem: function (n, item) {
      var at = Math.max(0, Math.min(Math.floor(Number(n)) || 0, items.length));
      items.splice(at, 0, item);
      if (index >= at) ++index;
      if (state == 0) state = 10;
    },
    appendItem: function (item) { currentPlaylist.insertItem(items.length, item); }
  };
  Object.defineProperty(currentPlaylist, 'count', { get: function () { return items.length; } });

  // A media item of the sound file at `url`, named after its file.
  function newMedia(url) {
    var source = String(url);
    try { source = new URL(source, window.location.href).href; } catch (e) { /* kept as it stands */ }
    return media(fileName(source), source, 0);
  }

  var self = { controls: controls, settings: settings, currentPlaylist: currentPlaylist, newMedia: newMedia };
  Object.defineProperty(self, 'playState', { get: function () { return state; } });
  Object.defineProperty(self, 'currentMedia', {
    get: function () {
      if (index < 0) return null;
      var item = items[index];
      if (loaded && isFinite(audio.duration) && audio.duration > 0) item.duration = audio.duration;
      return item;
    }
  });
  Object.defineProperty(self, 'URL', {
    get: function () { return address; },
    set: function (value) {
      var ticket = ++loading;
      address = String(value);
      halt();
      items = [];
      index = -1;
      loaded = false;
      state = 9;
      var base = address;
      try { base = new URL(address, window.location.href).href; } catch (e) { /* kept as it stands */ }
      fetch(base, { cache: 'no-store' })
        .then(function (answer) {
          if (!answer.ok) throw new Error('playlist ' + answer.status);
          return answer.text();
        })
        .then(function (text) {
          if (ticket != loading) return;
          items = parse(text, base);
          state = items.length > 0 ? 10 : 0;
          if (items.length > 0 && autoStart) start(0);
        })
        .catch(function () {
          if (ticket == loading) state = 0;
        });
    }
  });
  return self;
})(document.getElementById('player'));
