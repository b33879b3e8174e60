/*
 * Checks how ResolveTypes turns the three type texts of a run into kinds and names in a RunState,
 * and which summary line it sends to the environment. The state outlives a single call, so a text
 * that matches nothing shows up as a slot keeping its earlier value. DeclarationKeyword is checked
 * beside it, on the same kinds.
 */
#include <gtest/gtest.h>

#include <string>

#include "generator/vocabulary.h"
#include "tests/support/recording_environment.h"

namespace exprgen {
namespace {

using support::RecordingEnvironment;

// A state left behind by an earlier run, so that slots a text does not match
// can be seen to keep their values.
RunState EarlierRunState() {
  RunState state;
  state.Operand1Kind = OperandKind::Float;
  state.Operand2Kind = OperandKind::Float;
  state.ResultKind = OperandKind::Float;
  // Names that no type text yields, so a kept name cannot be mistaken for a written one.
  state.Operand1Name = "earlier1";
  state.Operand2Name = "earlier2";
  state.ResultName = "earlierOut";
  return state;
}

TEST(Vocabulary, EachTypeTextSetsKindNamesAndKeyword) {
  struct Row {
    std::string text;
    OperandKind kind;
    std::string name1, name2, resultName, keyword;
  };
  const Row rows[] = {
      {"byte", OperandKind::Byte, "Bytein1", "Bytein2", "Byteout", "Byte"},
      {"word", OperandKind::Word, "Wordin1", "Wordin2", "Wordout", "Word"},
      {"dword", OperandKind::Dword, "Dwordin1", "Dwordin2", "Dwordout", "Dword"},
      {"float", OperandKind::Float, "Floatin1", "Floatin2", "Floatout", "Float"},
      {"sbyte", OperandKind::SByte, "sBytein1", "sBytein2", "sByteout", "SByte"},
      {"sword", OperandKind::SWord, "sWordin1", "sWordin2", "sWordout", "SWord"},
      {"sdword", OperandKind::SDword, "sDwordin1", "sDwordin2", "sDwordout", "SDword"},
      // Constants keep the operand names (the run puts literals there) and are
      // no result type.
      {"constant", OperandKind::Constant, "earlier1", "earlier2", "", ""},
      {"signed constant", OperandKind::SignedConstant, "earlier1", "earlier2", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    RecordingEnvironment env;
    // A new state for each row: constants leave the result slot alone, so with a shared state they
    // would show the sdword row's result, not the earlier one.
    RunState state = EarlierRunState();
    ResolveTypes(state, env, row.text, row.text, row.text);

    EXPECT_EQ(state.Operand1Kind, row.kind);
    EXPECT_EQ(state.Operand2Kind, row.kind);
    EXPECT_EQ(state.Operand1Name, row.name1);
    EXPECT_EQ(state.Operand2Name, row.name2);
    if (IsConstant(row.kind)) {
      EXPECT_EQ(state.ResultKind, OperandKind::Float);
      EXPECT_EQ(state.ResultName, "earlierOut");
    } else {
      EXPECT_EQ(state.ResultKind, row.kind);
      EXPECT_EQ(state.ResultName, row.resultName);
    }
    EXPECT_EQ(DeclarationKeyword(row.kind), row.keyword);
  }
  EXPECT_EQ(DeclarationKeyword(OperandKind::None), "");
}

TEST(Vocabulary, SummaryLineShowsTheTextsAsTyped) {
  RecordingEnvironment env;
  RunState state;
  // The operator has to be in the state before the call, since ResolveTypes writes the summary
  // line.
  state.OperatorText = "*";
  ResolveTypes(state, env, "byte", "sbyte", "word");
  state.OperatorText = "-";
  ResolveTypes(state, env, "byte", "word", "Byte");
  state.OperatorText = " mod ";
  ResolveTypes(state, env, " byte", "", "signed constant");

  // Nothing is trimmed: " byte", " mod " and an empty second operand, joined by single blanks,
  // give two blanks before byte, two before mod and two after it.
  EXPECT_EQ(env.infoLines, (std::vector<std::string>{"word = byte * sbyte", "Byte = byte - word",
                                                     "signed constant =  byte  mod  "}));
  EXPECT_TRUE(env.codeLines.empty());
}

TEST(Vocabulary, UnmatchedTextKeepsWhatTheLastMatchGave) {
  RecordingEnvironment env;
  RunState state;
  // First run of the program: nothing has matched yet.
  ResolveTypes(state, env, "Byte", "BYTE", "byte ");
  // Matching is exact: neither another case nor a trailing blank is forgiven.
  EXPECT_EQ(state.Operand1Kind, OperandKind::None);
  EXPECT_EQ(state.Operand2Kind, OperandKind::None);
  EXPECT_EQ(state.ResultKind, OperandKind::None);
  EXPECT_EQ(state.Operand1Name, "");
  EXPECT_EQ(state.Operand2Name, "");
  EXPECT_EQ(state.ResultName, "");

  ResolveTypes(state, env, "sword", "dword", "sbyte");
  ResolveTypes(state, env, "Sword", "dword ", "constant");
  // The second call matches in no slot, as "constant" is no result type, so all six values come
  // from the first.
  EXPECT_EQ(state.Operand1Kind, OperandKind::SWord);
  EXPECT_EQ(state.Operand1Name, "sWordin1");
  EXPECT_EQ(state.Operand2Kind, OperandKind::Dword);
  EXPECT_EQ(state.Operand2Name, "Dwordin2");
  EXPECT_EQ(state.ResultKind, OperandKind::SByte);
  EXPECT_EQ(state.ResultName, "sByteout");
}

}  // namespace
}  // namespace exprgen
