// The canvas of the SDL subset's browser side, as an emscripten JS library.
mergeInto(LibraryManager.library, {
  // Sizes the page's canvas for a new video mode.
  sdl_web_open: function (width, height) {
    var canvas = Module['canvas'];
    if (!canvas) return;
    canvas.width = width;
    canvas.height = height;
    Module['sdlImage'] = null;
  },

  // Draws a 16-bit 5-6-5 picture on the canvas. Each pixel becomes 8-bit
  // channels by repeating its top bits, through a table of all 65536
  // values built once.
  sdl_web_show: function (pixels, pitch, width, height) {
    var canvas = Module['canvas'];
    if (!canvas || Module['sdlHidden']) return;
    if (!Module['sdlImage']) {
      Module['sdlContext'] = canvas.getContext('2d');
      Module['sdlImage'] = Module['sdlContext'].createImageData(width, height);
      Module['sdlWords'] = new Uint32Array(Module['sdlImage'].data.buffer);
      var table = new Uint32Array(65536);
      for (var p = 0; p < 65536; ++p) {
        var r = p >> 11;
        var g = (p >> 5) & 63;
        var b = p & 31;
        r = (r << 3) | (r >> 2);
        g = (g << 2) | (g >> 4);
        b = (b << 3) | (b >> 2);
        table[p] = (0xFF000000 | (b << 16) | (g << 8) | r) >>> 0;
      }
      Module['sdlTable'] = table;
    }
    var words = Module['sdlWords'];
    var lookup = Module['sdlTable'];
    var source = pixels >> 1;
    var i = 0;
    for (var y = 0; y < height; ++y) {
      var row = source + y * pitch;
      for (var x = 0; x < width; ++x) words[i++] = lookup[HEAPU16[row + x]];
    }
    Module['sdlContext'].putImageData(Module['sdlImage'], 0, 0);
    if (Module['onShown']) Module['onShown']();
  },

  // Starts the music the page holds so that its second `position` is what
  // is heard at performance.now() `askedMs`; whether it still plays (without
  // a page that plays it, it counts as playing, as with SDL's dummy audio
  // driver).
  sdl_web_music_start: function (position, askedMs) {
    if (Module['startMusic']) Module['startMusic'](position, askedMs);
  },
  sdl_web_music_playing: function () {
    return Module['musicPlaying'] ? (Module['musicPlaying']() ? 1 : 0) : 1;
  },
});
