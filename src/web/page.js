// The page's side of the game: the keyboard as the game knows it, the saved
// settings in the browser's storage, and the timer that runs the passes.
(function () {
    var SAVE_FOLDER = '/save';
    // When each step of the start was reached, for the measurements.
    Module.marks = {script: performance.now()};

    // The saved settings are read from the browser's storage while the
    // game's code and data are still loading; the game starts once they are
    // there.
    addRunDependency('vorteling-save');
    FS.mkdir(SAVE_FOLDER);
    FS.mount(IDBFS, {}, SAVE_FOLDER);
    FS.syncfs(true, function (error) {
        if (error) console.warn('no saved settings: ' + error);
        Module.marks.storage = performance.now();
        removeRunDependency('vorteling-save');
    });

    // Keys by their place on the keyboard (KeyboardEvent.code), so that the
    // keypad is the keypad with Num Lock on or off and right Ctrl is right Ctrl.
    var keyByCode = null;
    var browserLookup = SDL.lookupKeyCodeForEvent;
    SDL.lookupKeyCodeForEvent = function (event) {
        if (!keyByCode) {
            keyByCode = {};
            var n = Module._webKeyCount();
            for (var i = 0; i < n; ++i) keyByCode[UTF8ToString(Module._webKeyDomCode(i))] = Module._webKeyCode(i);
        }
        var code = event.code && keyByCode[event.code];
        return code !== undefined && code !== null ? code : browserLookup(event);
    };

    // A held key sends one press, as in the native game: the browser's own
    // repeats never reach the game.
    window.addEventListener('keydown', function (event) {
        if (event.repeat) {
            event.preventDefault();
            event.stopImmediatePropagation();
        }
    }, true);

    Module.webSync = function () {
        FS.syncfs(false, function (error) {
            if (error) console.warn('settings not saved: ' + error);
        });
    };

    function run() {
        var delay = Module._webPass();
        if (delay >= 0) setTimeout(run, delay);
    }

    Module.webBoot = function () {
        Module.marks.main = performance.now();
        // Test hooks from the address: ?seed=N fixes the match generator,
        // ?pause=T1,T2 pauses a match by itself at those ticks.
        var query = new URLSearchParams(window.location.search);
        var hooks = {seed: 'VORTELING_SEED', pause: 'VORTELING_PAUSE_AT'};
        for (var name in hooks) {
            if (query.get(name)) ccall('webSetEnv', null, ['string', 'string'], [hooks[name], query.get(name)]);
        }
        if (!ccall('webStart', 'number', ['string'], [SAVE_FOLDER])) {
            Module.webFailed = true;
            return;
        }
        Module.webStarted = true;
        Module.marks.started = performance.now();
        window.addEventListener('pagehide', function () { Module._webLeave(); });
        run();
    };
})();
