/*
 * Passes a run's and the settings' requests on to the form: parameter texts and flags are read
 * from its controls, lines and holds go to its panes, progress goes to its handlers. Both classes
 * hold only a reference to the form, so it has to outlive them. They share RunValue, so a run and
 * the dialogs that prepare one read the same text for a disabled literal box.
 */
#include "window/form_adapters.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

#include "generator/language.h"
#include "window/unit_main.h"

using exprgen::Flag;
using exprgen::Output;
using exprgen::Param;

namespace {

// A disabled choice is none: a language that writes no literal runs as it
// would without the box, which keeps its choice for C.
std::string RunValue(const TForm1& form, Param param) {
  if (param == Param::LiteralOperand && !form.SelectedLanguage().writesLiterals) return "none";
  return form.ParameterValue(param);
}

}  // namespace

std::string FormEnvironment::ParameterText(Param param) {
  std::string text = RunValue(form_, param);
  // Kept before the text is returned, so LastRead names this parameter even when the caller then
  // fails on its text; the next read replaces it.
  lastRead_ = Read{param, text};
  return text;
}

bool FormEnvironment::IsChecked(Flag flag) {
  return form_.FlagButton(flag)->isChecked();
}

void FormEnvironment::AddCodeLine(std::string_view line) {
  form_.AddCodeLine(line);
}

void FormEnvironment::AddInfoLine(std::string_view line) {
  form_.AddInfoLine(line);
}

void FormEnvironment::Clear(Output output) {
  if (output == Output::Code) {
    form_.Memo1->ClearText();
  } else {
    form_.Memo2->clear();
  }
}

void FormEnvironment::HoldCode() {
  form_.Memo1->Hold();
}

void FormEnvironment::ReleaseCode() {
  form_.Memo1->Release();
}

void FormEnvironment::CopyCode() {
  form_.Memo1->CopyAll();
}

void FormEnvironment::PairsPlanned(exprgen::PairTotal total) {
  form_.PairsPlanned(total);
}

void FormEnvironment::PairDone(std::uint64_t visited) {
  form_.PairDone(visited);
}

void FormEnvironment::NextProgram() {
  form_.Memo1->NextProgram();
}

std::string FormSettingsControls::Text(Param param) {
  return forRuns_ ? RunValue(form_, param) : form_.ParameterValue(param);
}

void FormSettingsControls::SetText(Param param, const std::string& text) {
  form_.SetParameterValue(param, text);
}

bool FormSettingsControls::Checked(Flag flag) {
  return form_.FlagButton(flag)->isChecked();
}

void FormSettingsControls::SetChecked(Flag flag, bool checked) {
  form_.SetFlagChecked(flag, checked);
}

std::string FormSettingsControls::Text(WindowText text) {
  if (text == WindowText::ProgramFolder) return form_.ProgramFolder();
  // Looked up with find, since operator[] would add an empty entry for a text that was only read.
  const auto it = form_.CheckSettings().find(text);
  return it == form_.CheckSettings().end() ? std::string() : it->second;
}

void FormSettingsControls::SetText(WindowText text, const std::string& value) {
  if (text == WindowText::ProgramFolder)
    form_.SetProgramFolder(value);
  else
    form_.CheckSettings()[text] = value;
}
