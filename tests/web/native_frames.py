"""The native game's side of the page tests: plays a scripted match in a real
X window and writes what the window shows at each pause, for the page to be
held against. Usage: native_frames.py GAME_DIR SCRIPT.json OUT_DIR

The script (written by the page tests) gives the seed, the ticks at which the
match pauses itself, and for each pause the keys to release and to hold before
P resumes it; keys are named as the browser names them (KeyboardEvent.code).
Writes OUT_DIR/frame-N.rgb (640 x 480, 3 bytes a pixel) and OUT_DIR/native.json
with the bitmap palettes the page tests look for."""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from harness import Game, MAIN_MENU_BOX, bmp_palette, label_box  # noqa: E402

PAUSE_BOX = (275, 227, 365, 253)  # "Pauza" in the middle of the board
X_KEYS = {"ArrowLeft": "Left", "ArrowRight": "Right", "ArrowUp": "Up", "ArrowDown": "Down",
          "ControlRight": "Control_R", "Space": "space", "Enter": "Return", "KeyP": "p"}


def main():
    game_dir, script_path, out_dir = sys.argv[1:4]
    with open(script_path) as f:
        script = json.load(f)
    os.makedirs(out_dir, exist_ok=True)
    config = struct.pack("<%di" % len(script["config"]), *script["config"]) if script.get("config") else None
    game = Game(game_dir, config=config, env={"VORTELING_SEED": str(script["seed"]),
                                              "VORTELING_PAUSE_AT": ",".join(map(str, script["pauses"]))})
    try:
        game.wait_painted()
        game.key("space")
        game.wait_shot(lambda s: game.text_pixels(s, MAIN_MENU_BOX) > 300, what="the main menu")
        game.key("Return")
        game.wait_shot(lambda s: game.text_pixels(s, label_box(16, 4)) > 100, what="the options page")
        game.key(*["Down"] * 17)
        game.wait_shot(lambda s: game.cursor_on(s, 17), what="the cursor on Graj")
        game.key("Return")
        game.wait_shot(lambda s: game.text_pixels(s, (0, 0, 320, 220)) == 0, what="the match without menu")
        for i, step in enumerate(script["steps"]):
            shot = game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) > 100, timeout=30,
                                  what="pause %d" % i)
            # The pause has been drawn; one more look makes sure nothing moves.
            again = game.wait_shot(lambda s: s.rgb == shot.rgb or None, what="a still picture")
            with open(os.path.join(out_dir, "frame-%d.rgb" % i), "wb") as f:
                f.write(again.rgb)
            again.save_png(os.path.join(out_dir, "native-%d.png" % i))
            if step.get("release"):
                game.release(*[X_KEYS[k] for k in step["release"]])
            if step.get("hold"):
                game.hold(*[X_KEYS[k] for k in step["hold"]])
            if i + 1 < len(script["steps"]):
                game.key("p")
                game.wait_shot(lambda s: game.text_pixels(s, PAUSE_BOX) == 0, what="the match going on")
        with open(os.path.join(out_dir, "native.json"), "w") as f:
            json.dump({"logo": bmp_palette(os.path.join(game.folder, "gfx", "logo.bmp"), 2),
                       "font": game.text_colours,
                       "select": bmp_palette(os.path.join(game.folder, "gfx", "select.bmp"))}, f)
    finally:
        game.stop()


if __name__ == "__main__":
    main()
