#!/usr/bin/env python3
"""scripts/check-tidy on a small git repository of its own: a change is
checked by the lines it adds or changes, so a finding on such a line fails
the run and one the tree held before does not; a changed header is checked
through a file that includes it; --change counts from the last commit that
changed .ci/tidy-base."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")

# A loop that copies each text: performance-for-range-copy finds it.
COPYING_LOOP = "for (const std::string s : v) n += s.size();"
CLEAN_LOOP = "for (const std::string& s : v) n += s.size();"


def source(loop):
    return ("#include <string>\n#include <vector>\n#include \"names.h\"\n\n"
            "std::size_t Total(const std::vector<std::string>& v) {\n"
            f"  std::size_t n = 0;\n  {loop}\n  return n;\n}}\n")


def header(loop):
    return ("#pragma once\n#include <string>\n#include <vector>\n#include \"inner.h\"\n"
            "inline std::size_t Count(const std::vector<std::string>& v) {\n"
            f"  std::size_t n = 0;\n  {loop}\n  return n;\n}}\n")


# A header that only another header includes.
INNER = ("#pragma once\n#include <string>\n#include <vector>\n\n"
         "inline std::size_t Inner(const std::vector<std::string>& v) {\n"
         "  std::size_t n = 0;\n  LOOP\n  return n;\n}\n")


class Repository:
    """A repository with src/total.cpp and src/names.h, their compile command
    and the project's .clang-tidy and check-tidy."""

    def __init__(self, root):
        self.root = root
        os.makedirs(os.path.join(root, "src"))
        os.makedirs(os.path.join(root, "scripts"))
        os.makedirs(os.path.join(root, ".ci"))
        os.makedirs(os.path.join(root, "build"))
        shutil.copy(os.path.join(REPO, "scripts", "check-tidy"), os.path.join(root, "scripts"))
        shutil.copy(os.path.join(REPO, ".clang-tidy"), root)
        with open(os.path.join(root, "build", "compile_commands.json"), "w", encoding="utf-8") as f:
            # Absolute paths, as CMake writes them (.clang-tidy's header filter
            # looks for "/src/").
            json.dump([{"directory": root, "file": f"{root}/src/total.cpp",
                        "command": f"c++ -std=c++20 -I{root}/src -c {root}/src/total.cpp -o total.o"}], f)
        self.write("src/total.cpp", source(CLEAN_LOOP))
        self.write("src/names.h", header(CLEAN_LOOP))
        self.write("src/inner.h", INNER.replace("LOOP", CLEAN_LOOP))
        self.write(".ci/tidy-base", "base\n")
        self.git("init", "-q")
        self.commit("start")

    def write(self, path, text):
        with open(os.path.join(self.root, path), "w", encoding="utf-8") as f:
            f.write(text)

    def git(self, *args):
        subprocess.run(["git", "-C", self.root, "-c", "user.name=t", "-c", "user.email=t@t", *args],
                       check=True, capture_output=True)

    def commit(self, message):
        self.git("add", "-A")
        self.git("commit", "-qm", message)

    def check(self, *args):
        run = subprocess.run([sys.executable, os.path.join(self.root, "scripts", "check-tidy"), "-j", "2", *args],
                             capture_output=True, text=True, check=False)
        return run.returncode, run.stderr


@unittest.skipUnless(shutil.which("clang-tidy"), "clang-tidy is not installed")
class CheckTidyChangeTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.repo = Repository(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def test_a_finding_counts_on_the_lines_a_change_adds_or_changes(self):
        repo = self.repo
        repo.write("src/total.cpp", source(COPYING_LOOP))
        status, said = repo.check("--since", "HEAD")
        self.assertEqual(status, 1, said)
        self.assertIn("src/total.cpp:7:", said)
        self.assertIn("performance-for-range-copy", said)

        # Once committed, a change of another line does not count it.
        repo.commit("copying loop")
        repo.write("src/total.cpp", source(COPYING_LOOP).replace("std::size_t n = 0;", "std::size_t n{0};"))
        self.assertEqual(repo.check("--since", "HEAD")[0], 0)
        # Named as a file, the whole file is checked.
        self.assertEqual(repo.check("src/total.cpp")[0], 1)

    def test_a_changed_header_is_checked_through_a_file_that_includes_it(self):
        repo = self.repo
        repo.write("src/names.h", header(COPYING_LOOP))
        status, said = repo.check("--since", "HEAD")
        self.assertEqual(status, 1, said)
        self.assertIn("src/names.h:7:", said)
        # Through the header that includes it.
        repo.commit("copying header")
        repo.write("src/inner.h", INNER.replace("LOOP", COPYING_LOOP))
        status, said = repo.check("--since", "HEAD")
        self.assertEqual(status, 1, said)
        self.assertIn("src/inner.h:7:", said)
        self.assertNotIn("src/names.h", said)

    def test_change_counts_from_the_last_commit_that_changed_the_tidy_base(self):
        repo = self.repo
        repo.write("src/total.cpp", source(COPYING_LOOP))
        repo.commit("copying loop")
        self.assertEqual(repo.check("--change")[0], 1)
        repo.write(".ci/tidy-base", "base\nmoved past the copying loop\n")
        repo.commit("tidy base")
        self.assertEqual(repo.check("--change")[0], 0)
        repo.write("src/names.h", header(COPYING_LOOP))
        repo.commit("copying header")
        status, said = repo.check("--change")
        self.assertEqual(status, 1, said)
        self.assertIn("src/names.h:7:", said)
        self.assertNotIn("src/total.cpp", said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
