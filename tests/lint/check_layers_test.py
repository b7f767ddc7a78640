#!/usr/bin/env python3
"""scripts/check-layers run on a small tree, whole and with one fault at a
time: each fault must fail the check, naming it, and the whole tree must
pass. The script is copied into the tree and run there, as it runs in the
repository (CHECK_LAYERS names another script to run instead)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("CHECK_LAYERS", os.path.join(HERE, "..", "..", "scripts", "check-layers"))

# Layers common < platform < players < setup < server, then apps. server's
# library links players (and through it common) but not setup, and keeps
# platform's process library to itself; setup's links players.
TREE = {
    "CMakeLists.txt": "".join(f"add_subdirectory({folder})\n" for folder in (
        "src/common", "src/platform", "src/players", "src/setup", "src/server", "apps")),
    "src/common/CMakeLists.txt": "kvo_library(kvo_common SOURCES text.cpp DEPENDS Threads::Threads)\n",
    "src/common/text.h": "#pragma once\n",
    "src/common/text.cpp": '#include "common/text.h"\n',
    "src/platform/CMakeLists.txt": "add_subdirectory(process)\n",
    "src/platform/process/CMakeLists.txt": "kvo_library(kvo_process SOURCES child_process.cpp DEPENDS kvo_common)\n",
    "src/platform/process/child_process.h": '#pragma once\n#include "common/text.h"\n',
    "src/platform/process/child_process.cpp": '#include "platform/process/child_process.h"\n',
    "src/players/CMakeLists.txt": "kvo_library(kvo_players\n  SOURCES player_registry.cpp winamp/winamp_player.cpp\n"
                                  "  DEPENDS kvo_common)\n",
    "src/players/player.h": '#pragma once\n#include "common/text.h"\n',
    "src/players/player_services.h": '#pragma once\n#include "players/player.h"\n',
    "src/players/player_services.cpp": '#include "players/player_services.h"\n',
    # The registry gathers the kinds, which use what the layer's top offers.
    "src/players/player_registry.h": '#pragma once\n#include "players/player.h"\n',
    "src/players/player_registry.cpp": '#include "players/player_registry.h"\n#include "players/winamp/winamp_player.h"\n',
    "src/players/winamp/winamp_player.h": '#pragma once\n#include "players/player_services.h"\n',
    "src/players/winamp/winamp_player.cpp": '#include "players/winamp/winamp_player.h"\n',
    "src/players/wmp/wmp_player.h": '#pragma once\n#include "players/winamp/winamp_player.h"\n',
    "src/setup/CMakeLists.txt": "kvo_library(kvo_setup SOURCES setup_form.cpp DEPENDS kvo_players)\n",
    "src/setup/setup_form.h": '#pragma once\n#include "players/player.h"\n',
    "src/setup/setup_form.cpp": '#include "setup/setup_form.h"\n',
    "src/server/CMakeLists.txt": "kvo_library(kvo_server SOURCES server_program.cpp DEPENDS kvo_players\n"
                                 "  PRIVATE_DEPENDS kvo_process)\n",
    "src/server/server_program.h": '#pragma once\n#include "players/player_registry.h"\n',
    "src/server/server_program.cpp": '#include "server/server_program.h"\n#include "platform/process/child_process.h"\n',
    "apps/CMakeLists.txt": "add_subdirectory(server)\n",
    "apps/server/CMakeLists.txt": "add_executable(server_main main.cpp)\ntarget_link_libraries(server_main PRIVATE kvo_server)\n",
    "apps/server/main.cpp": '#include "server/server_program.h"\n#include "players/player.h"\n',
}

# (the fault, {file: text added to its end}, what the check says)
FAULTS = [
    ("a layer's top file and a subfolder include one another",
     {"src/players/player_services.h": '#include "players/winamp/winamp_player.h"\n'},
     "include cycle: src/players/player_services.h <-> src/players/winamp/winamp_player.h"),
    ("two top files of a layer include one another",
     {"src/players/player.h": '#include "players/player_services.h"\n'},
     "include cycle: src/players/player.h <-> src/players/player_services.h"),
    ("a layer includes one below it that its library does not link",
     {"src/server/server_program.cpp": '#include "setup/setup_form.h"\n'},
     "not a build dependency: server -> setup (src/server/server_program.cpp)"),
    ("a program includes a layer its target does not link",
     {"apps/server/main.cpp": '#include "setup/setup_form.h"\n'},
     "not a build dependency: apps/server -> setup (apps/server/main.cpp)"),
    ("a program includes what a library it links keeps to itself",
     {"apps/server/main.cpp": '#include "platform/process/child_process.h"\n'},
     "not a build dependency: apps/server -> platform/process (apps/server/main.cpp)"),
    ("an include points up the layers",
     {"src/players/player_services.cpp": '#include "server/server_program.h"\n'},
     "upward: players -> server (src/players/player_services.cpp)"),
    ("two subfolders of a layer include one another",
     {"src/players/winamp/winamp_player.cpp": '#include "players/wmp/wmp_player.h"\n'},
     "cycle: players/winamp <-> players/wmp"),
    ("a header includes itself",
     {"src/common/text.h": '#include "common/text.h"\n'},
     "include cycle: src/common/text.h includes itself"),
]


def check(changes):
    """check-layers' exit status and fault lines on the tree with the changes."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in TREE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text + changes.get(path, ""))
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(SCRIPT, os.path.join(root, "scripts", "check-layers"))
        run = subprocess.run([sys.executable, os.path.join(root, "scripts", "check-layers"), "--quiet"],
                             capture_output=True, text=True, check=False)
        return run.returncode, run.stderr


class CheckLayersTest(unittest.TestCase):

    def test_the_whole_tree_passes(self):
        self.assertEqual(check({}), (0, ""))

    def test_each_fault_fails_the_check(self):
        for fault, changes, said in FAULTS:
            with self.subTest(fault):
                status, faults = check(changes)
                self.assertEqual(status, 1, faults)
                self.assertIn(said, faults)


if __name__ == "__main__":
    unittest.main(verbosity=2)
