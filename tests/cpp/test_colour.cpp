#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "error/colour.h"
#include "error/qiml_error.h"
#include "error/render_context.h"

// The colour decision is taken once per process, so each case runs in a
// forked child with its own environment (and, where asked, a terminal as
// standard output).
namespace qiml {
namespace {

struct EnvSetting {
    const char* name;
    const char* value;  // null: unset
};

QimlError plain_parse_error() { return QimlError(ParseError{1, "", "d"}); }

std::string render_in_child(const std::vector<EnvSetting>& env, bool stdout_is_terminal,
                            QimlError (*make)() = plain_parse_error, const char* source = "") {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        for (const char* name : {"CLICOLOR_FORCE", "NO_COLOR", "CLICOLOR"}) unsetenv(name);
        for (const auto& setting : env) setenv(setting.name, setting.value, 1);
        if (stdout_is_terminal) {
            int master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(2);
            int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
            if (terminal < 0) _exit(2);
            dup2(terminal, STDOUT_FILENO);
        } else {
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDOUT_FILENO);
        }
        set_error_render_context("p", source);
        std::string text = make().render_compiler_style();
        // Changing the variables after the first rendering has no effect.
        setenv("NO_COLOR", "1", 1);
        setenv("CLICOLOR_FORCE", "0", 1);
        std::string again = make().render_compiler_style();
        if (again != text) text = "decision changed";
        if (write(pipe_fds[1], text.data(), text.size()) < 0) _exit(3);
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

bool coloured(const std::string& rendered) { return rendered.find('\x1b') != std::string::npos; }

TEST(Colour, DecisionFollowsTheVariablesAndTheTerminal) {
    struct Case {
        const char* name;
        std::vector<EnvSetting> env;
        bool terminal;
        bool expect_colour;
    };
    const Case cases[] = {
        {"nothing set, not a terminal", {}, false, false},
        {"nothing set, a terminal", {}, true, true},
        {"CLICOLOR=0 on a terminal", {{"CLICOLOR", "0"}}, true, false},
        {"CLICOLOR=1 on a terminal", {{"CLICOLOR", "1"}}, true, true},
        {"NO_COLOR empty on a terminal", {{"NO_COLOR", ""}}, true, false},
        {"NO_COLOR=0 still turns colour off", {{"NO_COLOR", "0"}}, true, false},
        {"CLICOLOR_FORCE forces colour without a terminal", {{"CLICOLOR_FORCE", "1"}}, false, true},
        {"CLICOLOR_FORCE beats NO_COLOR", {{"CLICOLOR_FORCE", "yes"}, {"NO_COLOR", "1"}}, false, true},
        {"CLICOLOR_FORCE=0 does not force, NO_COLOR decides", {{"CLICOLOR_FORCE", "0"}, {"NO_COLOR", ""}}, true,
         false},
        {"CLICOLOR_FORCE=0 falls through to the terminal", {{"CLICOLOR_FORCE", "0"}}, true, true},
        {"invalid UTF-8 counts as unset", {{"CLICOLOR_FORCE", "\xff"}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rendered = render_in_child(c.env, c.terminal);
        ASSERT_NE(rendered, "decision changed");
        EXPECT_EQ(coloured(rendered), c.expect_colour) << rendered;
    }
}

TEST(Colour, ColouredParseErrorPiecesAreStyledOneByOne) {
    std::string rendered = render_in_child({{"CLICOLOR_FORCE", "1"}}, false);
    const std::string esc = "\x1b";
    EXPECT_EQ(rendered,
              esc + "[1;31merror" + esc + "[0m[" + esc + "[1;31mE002" + esc + "[0m]: " + esc + "[1mparse error" +
                  esc + "[0m\n " + esc + "[1;34m-->" + esc + "[0m p:1:1\n " + esc + "[1;34m|" + esc + "[0m\n " +
                  esc + "[1;34m1" + esc + "[0m " + esc + "[1;34m|" + esc + "[0m \n " + esc + "[1;34m|" + esc +
                  "[0m " + esc + "[1;31m^" + esc + "[0m d\n " + esc + "[1;34m|" + esc + "[0m " + esc +
                  "[1;31m^-- here" + esc + "[0m\n " + esc + "[1;34m|" + esc + "[0m\n " + esc + "[1;32mhelp:" + esc +
                  "[0m check assignment/directive syntax near the highlighted line.\n");
}

TEST(Colour, CycleAndLexicalPiecesAreStyled) {
    const std::string esc = "\x1b";
    auto blue = [&](const std::string& piece) { return esc + "[1;34m" + piece + esc + "[0m"; };
    auto red = [&](const std::string& piece) { return esc + "[1;31m" + piece + esc + "[0m"; };
    auto bold = [&](const std::string& piece) { return esc + "[1m" + piece + esc + "[0m"; };
    const std::string help = " " + esc + "[1;32mhelp:" + esc + "[0m ";

    std::string cycle = render_in_child(
        {{"CLICOLOR_FORCE", "1"}}, false, [] { return QimlError(CircularDependency{"a -> a"}); }, "@type a = a");
    EXPECT_EQ(cycle, red("error") + "[" + red("E001") + "]: " + bold("cyclic dependency detected") + "\n " +
                         blue("-->") + " p:1:7\n " + blue("|") + "\n " + blue("1") + " " + blue("|") +
                         " @type a = a\n " + blue("|") + "       " + red("^") + " cycle starts here\n " + blue("1") +
                         " " + blue("|") + " @type a = a\n " + blue("|") + "       " + red("^") +
                         " cycle closes here\n " + blue("|") + "\n " + blue("=") + " " + bold("cycle:") +
                         " a -> a\n " + blue("=") + " returns to 'a'\n " + blue("|") + "\n" + help +
                         "types in QIM must be acyclic. Consider using a primitive type or breaking the loop.\n");

    std::string lexical =
        render_in_child({{"CLICOLOR_FORCE", "1"}}, false, [] { return QimlError(LexError{1, 3, "~"}); }, "a ~");
    EXPECT_EQ(lexical, red("error") + "[" + red("E014") + "]: " + bold("lexical analysis failed") + "\n " +
                           blue("-->") + " p:1:3\n " + blue("1") + " " + blue("|") + " a ~\n " + blue("|") + "   " +
                           red("^--") + " invalid character '~'\n " + blue("|") + "\n" + help +
                           "remove or replace unsupported characters.\n");
}

}  // namespace
}  // namespace qiml
