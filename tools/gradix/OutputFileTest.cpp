// The output files of gradix: whole or not at all, checked before anything
// is made, and named in UTF-8 on both builds.
#include "OutputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <set>
#include <string>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Failures.h"
#include "OutputPath.h"
#include "Utf8Paths.h"

namespace fs = std::filesystem;

namespace {

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::current_path() / ("output-file-test-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A path in the test's folder, as the tool's user gives it: UTF-8.
  std::string In(const std::string& name) const { return Utf8FromPath(folder_ / PathFromUtf8(name)); }

  // What the folder holds, by UTF-8 name.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
      names.insert(Utf8FromPath(entry.path().filename()));
    return names;
  }

  static std::string Read(const std::string& path) {
    std::FILE* file = OpenForReading(path);
    if (!file) return "(cannot open)";
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
  }

  static void Make(const std::string& path, const std::string& text) {
    std::ofstream(PathFromUtf8(path), std::ios::binary) << text;
  }

  // The message of the ToolError that f throws, or "" if it throws none.
  template <typename F>
  static std::string Refusal(F f) {
    try {
      f();
    } catch (const ToolError& error) {
      return error.what();
    }
    return "";
  }

  fs::path folder_;
};

TEST_F(OutputFileTest, ReplacesTheTargetOnlyWhenCommitted) {
  const std::string target = In("result.digest");
  Make(target, "old");
  {
    OutputFile file(target);
    EXPECT_TRUE(file.Write("new contents"));
    EXPECT_EQ(Read(target), "old");  // nothing shows before the commit
    // The temporary file is beside its target (not in the current folder,
    // which is another), so that the rename stays on one file system.
    const std::set<std::string> names = Names();
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) {
      return name.starts_with(".result.digest.tmp-");
    })) << *names.begin();
    file.Commit();
  }
  EXPECT_EQ(Read(target), "new contents");
  EXPECT_EQ(Names(), std::set<std::string>{"result.digest"});

  {
    OutputFile file(target);
    file.Write("abandoned");
  }  // as when the work fails before the commit
  EXPECT_EQ(Read(target), "new contents");
  EXPECT_EQ(Names(), std::set<std::string>{"result.digest"});
}

TEST_F(OutputFileTest, NamesInOtherScripts) {
  // Cyrillic, German, Japanese and a symbol beyond the 16-bit range.
  const std::string folder = "\xd0\xae\xd1\x80\xd0\xb8\xd0\xb9 Z\xc3\xbcrich";
  const std::string name = "\xe6\x9d\xb1\xe4\xba\xac\xf0\x9f\x93\x88.svg";
  fs::create_directory(PathFromUtf8(In(folder)));
  OutputFile file(In(folder) + "/" + name);
  file.Write("<svg/>");
  file.Commit();
  EXPECT_EQ(Names(), std::set<std::string>{folder});
  EXPECT_EQ(Read(In(folder) + "/" + name), "<svg/>");
  EXPECT_TRUE(fs::is_regular_file(folder_ / PathFromUtf8(folder) / PathFromUtf8(name)));
}

TEST_F(OutputFileTest, RefusesABadPlaceBeforeMakingAnything) {
  Make(In("a-file"), "kept");
  fs::create_directory(folder_ / "a-folder");
  const struct {
    std::string path;
    std::string phrase;
  } cases[] = {
      {"", "an empty path names no file"},
      {In("missing") + "/x.digest", "there is no folder"},
      {In("a-file") + "/x.digest", "a-file is not a folder"},
      {In("a-folder"), "a-folder: it is a folder"},
      {In("a-folder") + "/", "it names a folder"},
  };
  for (const auto& [path, phrase] : cases) {
    EXPECT_NE(Refusal([&] { CheckOutputPath(path); }).find(phrase), std::string::npos) << path;
    EXPECT_NE(Refusal([&] { OutputFile file(path); }).find(phrase), std::string::npos) << path;
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"a-file", "a-folder"}));
  EXPECT_EQ(Read(In("a-file")), "kept");
  EXPECT_TRUE(fs::is_empty(folder_ / "a-folder"));
}

TEST_F(OutputFileTest, MakesAMissingFolderButNeverOverAFile) {
  MakeOutputFolder(In("plots/deeper"));
  EXPECT_TRUE(fs::is_directory(folder_ / "plots" / "deeper"));
  Make(In("a-file"), "kept");
  EXPECT_NE(Refusal([&] { MakeOutputFolder(In("a-file")); }).find("it is not a folder"), std::string::npos);
  EXPECT_EQ(Read(In("a-file")), "kept");
}

TEST_F(OutputFileTest, RefusesAReadOnlyFileAndTakesTheLongestName) {
  const std::string target = In("kept.html");
  Make(target, "kept");
  fs::permissions(PathFromUtf8(target), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_NE(Refusal([&] { OutputFile file(target); }).find("kept.html: it is read-only"), std::string::npos);
  EXPECT_EQ(Read(target), "kept");
  fs::permissions(PathFromUtf8(target), fs::perms::owner_write, fs::perm_options::add);

  // 250 bytes: with a prefix and a suffix, a temporary name would pass the
  // 255 that a file name may have, unless it is cut.
  const std::string longest = In(std::string(250, 'b'));
  OutputFile file(longest);
  file.Write("whole");
  file.Commit();
  EXPECT_EQ(Read(longest), "whole");
  EXPECT_EQ(Names(), (std::set<std::string>{"kept.html", std::string(250, 'b')}));
}

// Long names in letters of two, three and four bytes: the temporary name
// beside each is cut to the 255 bytes a name may have, and only between
// letters, so that it is still UTF-8 (Windows takes no other) and still
// begins with as much of the name as fits.
TEST_F(OutputFileTest, CutsALongNameBetweenLettersForItsTemporaryName) {
  const auto is_utf8 = [](const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
      const unsigned char lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                                 : lead >= 0xf0 && lead < 0xf5                  ? 4
                                                                                : 0;
      if (length == 0 || i + length > text.size()) return false;
      for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
      i += length;
    }
    return true;
  };
  // e with an acute accent, a kanji, a chart symbol beyond 16 bits; a name
  // of 255 bytes and one a letter shorter, each beside an ASCII start that
  // moves where the cut falls.
  for (const std::string letter : {"\xc3\xa9", "\xe6\x9d\xb1", "\xf0\x9f\x93\x88"}) {
    for (std::size_t start = 0; start < 4; ++start) {
      for (const std::size_t room : {std::size_t{255}, 255 - letter.size()}) {
        const std::string name = std::string(start, 'a') + [&] {
          std::string letters;
          while (start + letters.size() + letter.size() <= room) letters += letter;
          return letters;
        }();
        SCOPED_TRACE(testing::Message() << name.size() << " bytes, letters of " << letter.size());
        OutputFile file(In(name));
        std::string temporary;
        for (const std::string& found : Names())
          if (found != name) temporary = found;
        ASSERT_TRUE(temporary.starts_with(".")) << temporary;
        const std::string kept = temporary.substr(1, temporary.rfind(".tmp-") - 1);
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_TRUE(is_utf8(temporary));
        EXPECT_TRUE(name.starts_with(kept));
        // Cut no more than the letter that would not fit.
        EXPECT_TRUE(kept == name || temporary.size() + letter.size() > 255) << kept.size();
        file.Write("whole");
        file.Commit();
        EXPECT_EQ(Read(In(name)), "whole");
        EXPECT_EQ(Names(), std::set<std::string>{name});
        fs::remove(folder_ / PathFromUtf8(name));
      }
    }
  }
}

#if !defined(_WIN32)
// Whatever the process's umask: private, executable (a script that a
// command rewrites), for the group alone.
TEST_F(OutputFileTest, KeepsTheModeOfTheFileItReplaces) {
  const std::string target = In("replaced");
  const mode_t saved = umask(077);
  for (const mode_t mode : {0600, 0755, 0711, 0750, 0664, 0644}) {
    Make(target, "old");
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    OutputFile file(target);
    file.Write("new");
    file.Commit();
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(Read(target), "new");
  }
  umask(saved);
}

// A signal that ends the process removes the temporary file, and the process
// still ends by that signal.
TEST_F(OutputFileTest, ASignalLeavesTheTargetAndNoTemporaryFile) {
  const std::string target = In("result.digest");
  Make(target, "old");
  // Every signal that ends a process by default and that comes from outside
  // it: a user, a terminal, kill, a closed pipe, a limit, a timer, the user
  // signals.
  for (const int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF,
                           SIGUSR1, SIGUSR2}) {
    const pid_t child = fork();
    if (child == 0) {
      const rlimit no_core{0, 0};  // SIGQUIT and the limits would dump one
      setrlimit(RLIMIT_CORE, &no_core);
      OutputFile file(target);
      file.Write("half of it");
      raise(ending);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending) << ending;
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"result.digest"}) << ending;
  }
}

TEST_F(OutputFileTest, NeitherFollowsNorReplacesALink) {
  Make(In("precious"), "kept");
  fs::create_symlink(folder_ / "precious", folder_ / "link.digest");
  EXPECT_NE(Refusal([&] { OutputFile file(In("link.digest")); }).find("it is a symbolic link"), std::string::npos);
  EXPECT_EQ(Read(In("precious")), "kept");
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.digest"));
  EXPECT_EQ(Names(), (std::set<std::string>{"link.digest", "precious"}));
}

// A full disk, made by a limit on the size of the files this process writes.
TEST_F(OutputFileTest, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  const std::string target = In("result.digest");
  Make(target, "old");
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string refusal;
  {
    OutputFile file(target);
    const std::string block(100000, 'x');  // beyond the stream's buffer
    file.Write(block);
    refusal = Refusal([&] { file.Commit(); });
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(refusal, "cannot write " + target + ": File too large");
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"result.digest"});
}
#endif

}  // namespace
