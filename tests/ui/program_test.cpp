// The built program and the screenshot tool as child processes: the program
// runs under Xvfb from a folder of its own, paints, dumps its views and ends
// on SIGTERM; the tool writes its pictures at the window's size.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/storage/database.h"
#include "core/storage/support/temp_folder.h"
#include "core/support/child_process.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::TempFolder;
using testing::WaitUntil;

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool HaveXvfb() {
  return std::system("command -v Xvfb > /dev/null 2>&1") == 0;
}

// A database with two hosts made through the program's own schema.
void MakeDatabase(const std::string& file) {
  TOrvelleDB db(file);
  TDatabaseLock lock(db);
  db.Exec("INSERT INTO HOST (ADDRESS, PORT, SORT_ORDER) VALUES ('127.0.0.1', 1, 0)");
  db.Exec(
      "INSERT INTO HOST (ADDRESS, DISPLAY_NAME, PORT, SORT_ORDER) VALUES ('localhost', "
      "'Second', 2, 1)");
}

TEST(ProgramSmoke, RunsPaintsDumpsAndEndsOnTerm) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  TempFolder folder;
  const std::filesystem::path program = folder.Path() / "orvelle";
  std::filesystem::copy_file(ORVELLE_PROGRAM, program);
  MakeDatabase((folder.Path() / "orvelle.db").string());
  const std::string display = ":" + std::to_string(90 + getpid() % 800);
  ChildProcess xvfb({"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
                    {});
  std::this_thread::sleep_for(500ms);
  const std::filesystem::path dump = folder.Path() / "dump";
  const std::filesystem::path err = folder.Path() / "stderr.txt";
  ChildProcess orvelle(
      {"/bin/sh", "-c", "exec \"" + program.string() + "\" 2> \"" + err.string() + "\""},
      {{"DISPLAY", display},
       {"QT_QPA_PLATFORM", "xcb"},
       {"XDG_RUNTIME_DIR", folder.Path().string()},
       {"ORVELLE_REPORT_FIRST_PAINT", "1"},
       {"ORVELLE_VIEW_DUMP", dump.string()},
       {"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_TRUE(
      WaitUntil([&] { return ReadText(err).find("first paint after ") != std::string::npos; }, 60s))
      << ReadText(err);
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::string table = ReadText(dump / "table.tsv");
        // Both ports refuse: both hosts end their first round unreachable.
        return table.find("127.0.0.1:1\t") != std::string::npos &&
               table.find("Second\tlocalhost:2") != std::string::npos &&
               table.find("Unreachable") != table.rfind("Unreachable");
      },
      60s))
      << ReadText(dump / "table.tsv");
  EXPECT_EQ(ReadText(dump / "statusbar.txt").substr(0, 9), "Total: 2\n");
  const pid_t pid = orvelle.Pid();
  orvelle.Kill(SIGTERM);
  orvelle.WaitExit(20s);
  // Reaped: the process is gone.
  EXPECT_NE(kill(pid, 0), 0);
}

// Started outside a desktop session, where XDG_RUNTIME_DIR is missing: the
// program takes its own private folder as the runtime folder, so Qt has
// nothing to say about it.
TEST(ProgramSmoke, StartsWithoutRuntimeFolderQuietly) {
  TempFolder folder;
  const std::filesystem::path program = folder.Path() / "orvelle";
  std::filesystem::copy_file(ORVELLE_PROGRAM, program);
  MakeDatabase((folder.Path() / "orvelle.db").string());
  const std::filesystem::path err = folder.Path() / "stderr.txt";
  ChildProcess orvelle(
      {"/bin/sh", "-c",
       "unset XDG_RUNTIME_DIR; exec \"" + program.string() + "\" 2> \"" + err.string() + "\""},
      {{"QT_QPA_PLATFORM", "offscreen"},
       {"ORVELLE_REPORT_FIRST_PAINT", "1"},
       {"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_TRUE(
      WaitUntil([&] { return ReadText(err).find("first paint after ") != std::string::npos; }, 60s))
      << ReadText(err);
  orvelle.Kill(SIGTERM);
  orvelle.WaitExit(20s);
  EXPECT_EQ(ReadText(err).find("XDG_RUNTIME_DIR"), std::string::npos) << ReadText(err);
}

TEST(Screenshot, WritesTheNamedPicturesAtWindowSizeAndTwiceThat) {
  TempFolder folder;
  const std::string db = folder.File("shots.db");
  MakeDatabase(db);
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    const std::string out = folder.File(std::string("out") + scale);
    ChildProcess tool(
        {std::string(ORVELLE_SCREENSHOT_TOOL), "--db", db, "--out", out, "--select", "Second"},
        {{"QT_QPA_PLATFORM", "offscreen"},
         {"QT_SCALE_FACTOR", scale},
         {"XDG_RUNTIME_DIR", folder.Path().string()},
         {"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_EQ(tool.WaitExit(120s), 0);
    const int factor = std::atoi(scale);
    for (const char* name : {"main-table", "main-tiles", "main-history"}) {
      const QImage image(QString::fromStdString(out + "/" + name + ".png"));
      EXPECT_EQ(image.size(), QSize(800 * factor, 500 * factor)) << name;
    }
    const QImage note(QString::fromStdString(out + "/notification.png"));
    // As tall as its three lines need, at least 120 pixels.
    EXPECT_EQ(note.width(), 320 * factor);
    EXPECT_GE(note.height(), 120 * factor);
    EXPECT_LE(note.height(), 360 * factor);
  }
}

}  // namespace
}  // namespace orvelle
