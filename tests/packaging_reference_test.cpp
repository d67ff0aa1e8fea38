// The generated parts of the manual page and of the completion: what scdoc
// must print as written, and the templates' markers.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "packaging/reference.hpp"
#include "profile/cli/help.hpp"

namespace quendrix {
namespace {

// A command of one option whose help has the characters scdoc gives a
// meaning: its marks of bold and underline and its escape, and on the
// lines after the first a heading's, a list's and a request's marks.
const OptionRow ODD_ROW{.name = "--odd", .placeholder = "N", .kind = ValueKind::integer};

CommandHelp odd_command(std::string help = "a *b* _c_ \\d\n# e\n- f\n. g") {
  return {"odd", 4, false, "none", {"text"}, {{&ODD_ROW, {{"--odd", "N"}}, std::move(help)}}, {{0, "done"}}};
}

TEST(ManualOptions, EscapesWhatScdocWouldTakeForMarkup) {
  EXPECT_EQ(manual_options(odd_command()), "*--odd* _N_\n\ta \\*b\\* \\_c\\_ \\\\d # e - f . g\n\n");
  EXPECT_EQ(manual_options(odd_command("- a\nb")), "*--odd* _N_\n\t\\- a b\n\n");
  EXPECT_EQ(manual_options(odd_command("# a")), "*--odd* _N_\n\t\\# a\n\n");
}

TEST(FillTemplate, ReplacesEachMarker) {
  const std::vector<CommandHelp> commands{odd_command()};
  const FilledTemplate filled = fill_template(
      "page(1) \"quendrix @@VERSION@@\"\n@@OPTIONS odd@@\nend\n@@EXIT-STATUS odd@@\n@@COMPLETION-TABLES@@\n",
      commands, "9.8.7");
  ASSERT_EQ(filled.error, "");
  EXPECT_EQ(filled.text.substr(0, filled.text.find("_quendrix_profile_commands")),
            "page(1) \"quendrix 9.8.7\"\n" + manual_options(commands.front()) + "end\n*0*\n\tdone\n\n");
  EXPECT_NE(filled.text.find("_quendrix_profile_commands='odd'\n"), std::string::npos);
  EXPECT_NE(filled.text.find("  ['odd --odd']=number\n"), std::string::npos);
  EXPECT_NE(filled.text.find("  [odd]='--odd'\n"), std::string::npos);
  EXPECT_NE(filled.text.find("  [odd]=none\n"), std::string::npos);
}

TEST(FillTemplate, RefusesAMarkerThatNamesNothing) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"one\n@@OPTIONS nothing@@\n", "line 2: 'nothing' is no command of quendrix-profile"},
      {"@@EXIT-STATUS @@\n", "line 1: '' is no command of quendrix-profile"},
      {"a @@OPTION profile@@\n", "line 1: a marker that names nothing: a @@OPTION profile@@"},
      {"@@VERSIONS@@\n", "line 1: a marker that names nothing: @@VERSIONS@@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fill_template(c.text, command_helps(), "1.0.0").error, c.error);
  }
}

TEST(FillTemplate, RefusesANameTheCompletionCannotHold) {
  std::vector<CommandHelp> commands{odd_command()};
  commands.front().formats.emplace_back("a'b");
  EXPECT_EQ(fill_template("x\n", commands, "1.0.0").error,
            "'a'b' is not a name the completion script can hold");
}

TEST(FillTemplate, RefusesAHelpThatRoffWouldTakeForARequest) {
  EXPECT_EQ(fill_template("x\n", {odd_command(".so file")}, "1.0.0").error,
            "a help that starts with '.', which roff would take for a request: .so file");
}

}  // namespace
}  // namespace quendrix
