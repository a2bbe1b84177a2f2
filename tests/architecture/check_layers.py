#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers (src/<layer>/) depend only downwards:
    app -> gui -> audio -> config, speech -> utils -> prism -> platform, and
    gui -> qivwxcontrols.
Inside audio, the folders have an order of their own (AUDIO_FOLDERS below).
Toolkit headers (wx, GTK, ATK) belong to gui and qivwxcontrols alone.

Usage: check_layers.py <src folder> ; prints every offending include and
exits 1 when there is one. With --self-test it checks its own rules on a
small tree it writes into a temporary folder.
"""
import os
import re
import sys
import tempfile

LAYERS = {
    "platform": set(),
    "prism": {"platform"},
    "utils": {"prism", "platform"},
    "config": {"utils", "prism", "platform"},
    "speech": {"utils", "prism", "platform"},
    "audio": {"config", "speech", "utils", "prism", "platform"},
    "qivwxcontrols": set(),
    "gui": {"audio", "config", "speech", "utils", "prism", "platform", "qivwxcontrols"},
    "app": {"gui", "audio", "config", "speech", "utils", "prism", "platform", "qivwxcontrols"},
}

# The folders of src/audio and the folders each may include from.
_BASE = {"realtime"}
AUDIO_FOLDERS = {
    "realtime": set(),
    "decoding": _BASE,
    "plugins": _BASE,
    "effects": _BASE | {"plugins"},
    "engine": _BASE | {"decoding"},
    "sources": _BASE | {"decoding", "engine"},
    "recording": _BASE | {"decoding"},
    "streaming": _BASE | {"decoding"},
    "decks": _BASE | {"decoding", "engine", "sources", "effects"},
    "mixer": _BASE | {"decoding", "engine", "sources", "decks", "effects", "recording",
                      "streaming"},
    "loudness": _BASE | {"decoding", "engine", "sources", "decks", "effects", "recording",
                         "streaming", "mixer"},
    "project": _BASE | {"decoding", "engine", "sources", "decks", "effects", "mixer"},
    "core": _BASE | {"decoding", "engine", "sources", "decks", "effects", "recording",
                     "streaming", "mixer", "project", "loudness"},
}

TOOLKIT_LAYERS = {"gui", "qivwxcontrols", "app"}
TOOLKIT_HEADER = re.compile(r"^(wx|gtk|gdk|atk|glib)[/-]|^(gtk|atk|gdk)/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative):
    parts = relative.split(os.sep)
    return parts[0], (parts[1] if len(parts) > 2 else None)


def check_file(src, relative):
    problems = []
    layer, folder = layer_of(relative)
    if layer not in LAYERS:
        return [f"{relative}: folder src/{layer} is not a known layer"]
    if layer == "audio" and folder not in AUDIO_FOLDERS:
        return [f"{relative}: folder src/audio/{folder} has no place in the audio layer's order"]
    allowed = LAYERS[layer] | {layer}
    with open(os.path.join(src, relative), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, header = m.groups()
            where = f"{relative}:{number}: #include {kind}{header}"
            if kind == "<":
                if layer not in TOOLKIT_LAYERS and TOOLKIT_HEADER.match(header):
                    problems.append(f"{where}: toolkit header below the window layer")
                continue
            target = header.split("/")[0]
            if target not in LAYERS:
                continue
            if target not in allowed:
                problems.append(f"{where}: {layer} may not include {target}")
                continue
            if layer == "audio" and target == "audio":
                parts = header.split("/")
                target_folder = parts[1] if len(parts) > 2 else None
                if target_folder != folder and target_folder not in AUDIO_FOLDERS[folder]:
                    problems.append(f"{where}: audio/{folder} may not include audio/{target_folder}")
    return problems


def check_tree(src):
    problems = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".c")):
                problems += check_file(src, os.path.relpath(os.path.join(root, name), src))
    return problems


def self_test():
    good = {
        "audio/mixer/mixer.h": '#include "audio/decks/deck.h"\n#include "utils/record.h"\n',
        "gui/main_frame.h": "#include <wx/frame.h>\n#include \"audio/mixer/mixer.h\"\n",
        "audio/core/c.cpp": '#include "speech/tts_manager.h"\n',
        "audio/loudness/n.h": '#include "audio/mixer/mixer.h"\n',
    }
    bad = {
        "audio/decks/deck.h": '#include "audio/mixer/mixer.h"\n',
        "config/x.h": '#include "gui/main_frame.h"\n',
        "platform/v.h": '#include "prism/prism.h"\n',
        "audio/engine/y.h": "#include <wx/string.h>\n",
        "utils/z.cpp": "#include <gtk/gtk.h>\n",
        "audio/nowhere/w.h": "\n",
        "utils/s.h": '#include "speech/tts_manager.h"\n',
        "speech/t.h": '#include "config/config_manager.h"\n',
        "audio/mixer/l.h": '#include "audio/loudness/n.h"\n',
    }
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in {**good, **bad}.items():
            os.makedirs(os.path.dirname(os.path.join(tmp, name)), exist_ok=True)
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        found = {p.split(":")[0] for p in check_tree(tmp)}
    expected = set(bad)
    if found != expected:
        print(f"self-test: flagged {sorted(found)}, expected {sorted(expected)}")
        return False
    return True


def main():
    if not self_test():
        return 1
    problems = check_tree(sys.argv[1])
    for p in problems:
        print(p)
    print(f"{len(problems)} layer violation(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
