// The page's side of quibweb's window, clock and end, for emscripten's
// --js-library. Each call hands over to the page object the module was
// made with (Module.page, web/page.js); the two that wait give the browser
// its turn through Asyncify and resume the run when the page says.
mergeInto(LibraryManager.library, {
  quibpageopen: function () {
    Module.page.opened();
  },
  quibpageshow: function () {
    Module.page.changed();
  },
  quibpageclose: function () {
    Module.page.closed();
  },
  quibpageended: function () {
    Module.page.ended();
  },
  quibpageyield__deps: ['$Asyncify'],
  quibpageyield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.yield(wakeUp);
    });
  },
  quibpagepause__deps: ['$Asyncify'],
  quibpagepause: function (ms, keyends) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.pause(ms, keyends !== 0, wakeUp);
    });
  },
});
