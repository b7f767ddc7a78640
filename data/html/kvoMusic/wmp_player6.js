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
//
// While a playlist is fetched (after URL is set) the commands that name an
// item of it or a place in it wait for it: currentPlaylist.item(n) answers a
// stand-in of item n, and playItem of that stand-in, currentPosition, pause
// and stop (the last of play, pause and stop given counts) are kept and
// carried out, in that order, once the list is there
// (the item instead of the first one; stopped, the item is not started and
// nothing sounds). So a page can be sent a playlist, its item and a place in
// one answer, and goes on where another page was.
//
// Once the page is hidden for another (the browser may keep it, frozen, and
// show it again on Back, when the page loads itself anew), the pause the
// browser gives its sound is not taken for one of the player: the player
// reads as it was, and no report of the page says it paused.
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
  var seekTo = null;        // a place (s) to go to once the audio knows its item's length
  var playOnceThere = false; // a play held until the audio is at that place
  var waiting = null;       // while a playlist is fetched: { item, position, played, paused, stopped } asked meanwhile
  var hidden = false;       // the page was hidden for another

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
    playOnceThere = false;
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
    seekTo = null;
    resume();
  }

  // Goes to `seconds` into the current item (at once when the audio has its
  // length, else once it has: an item on its way to play plays from there,
  // not from its start meanwhile).
  function seek(seconds) {
    var place = Number(seconds);
    if (!(place >= 0) || index < 0) return;
    if (loaded && audio.readyState >= 1) {
      try { audio.currentTime = place; } catch (e) { /* not seekable: plays from where it is */ }
      return;
    }
    seekTo = place;
    if (state == 9) {
      halt();
      playOnceThere = true;
    }
  }

  // The list fetched: the item asked for meanwhile (else the first, when the
  // player starts by itself) plays, from the place asked for, paused when a
  // pause was asked for; with a stop asked for, the player stands on it,
  // stopped, without starting it.
  function begin(asked) {
    state = items.length > 0 ? 10 : 0;
    if (items.length == 0) return;
    var item = asked && asked.item >= 0 && asked.item < items.length ? asked.item : -1;
    if (asked && asked.stopped) {
      index = item >= 0 ? item : 0;
      loaded = false;
      seekTo = null;
      state = 1;
      return;
    }
    if (item >= 0) start(item);
    else if (autoStart || (asked && asked.played)) start(0);
    else return;
    if (asked && asked.position != null) seek(asked.position);
    if (asked && asked.paused) {
      halt();
      state = 2;
    }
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
    playNow();
  }

  function playNow() {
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

  audio.addEventListener('loadedmetadata', function () {
    if (seekTo != null) {
      var place = seekTo;
      seekTo = null;
      try { audio.currentTime = place; } catch (e) { /* not seekable: plays from the top */ }
    }
    if (playOnceThere) {
      playOnceThere = false;
      playNow();
    }
  });
  audio.addEventListener('playing', function () { clearEnd(); state = 3; });
  audio.addEventListener('pause', function () {
    if (!stopping && !hidden && audio.paused && state == 3) state = 2;
  });
  window.addEventListener('pagehide', function () { hidden = true; });
  audio.addEventListener('error', function () {
    playOnceThere = false;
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
      // While the list is fetched the last of play, pause and stop counts.
      if (waiting) { waiting.played = true; waiting.paused = false; waiting.stopped = false; return; }
      if (index < 0) { start(0); return; }
      if (state == 3) return;
      resume();
    },
    pause: function () {
      if (waiting) { waiting.paused = true; waiting.stopped = false; return; }
      if (index < 0 || state == 1) return;
      halt();
      state = 2;
    },
    stop: function () {
      if (waiting) { waiting.stopped = true; return; }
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
      if (waiting && item && item.waitingFor >= 0) {
        waiting.item = item.waitingFor;
        return;
      }
      start(items.indexOf(item));
    }
  };
  // The place in the current item, in seconds.
  Object.defineProperty(controls, 'currentPosition', {
    get: function () { return index >= 0 && loaded && isFinite(audio.currentTime) ? audio.currentTime : 0; },
    set: function (value) {
      if (waiting) waiting.position = Number(value);
      else seek(value);
    }
  });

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
    item: function (n) {
      if (waiting) return { name: '', sourceURL: '', duration: 0, waitingFor: Math.floor(Number(n)) };
      return items[n];
    },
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
      seekTo = null;
      waiting = { item: -1, position: null, played: false, paused: false, stopped: false };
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
          var asked = waiting;
          waiting = null;
          begin(asked);
        })
        .catch(function () {
          if (ticket != loading) return;
          waiting = null;
          state = 0;
        });
    }
  });
  return self;
})(document.getElementById('player'));
