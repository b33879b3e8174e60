// Writes exprgen's manual pages (one for the program, one for each subcommand
// at any depth) and its bash completion at build time, from the command line
// the program itself parses: whatever subcommands and options it has appear
// here by themselves, worded as --help words them.
//
// Usage: exprgen_manual VERSION FOLDER
// writes FOLDER/man1/*.1 (the folder emptied first, so a subcommand that is
// gone leaves no page) and FOLDER/exprgen.bash.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace {

namespace fs = std::filesystem;

// A command's place on the command line: {"exprgen"}, {"exprgen", "generate"}.
using CommandPath = std::vector<std::string>;

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

// Options that --help shows (a hidden one has no group).
std::vector<const CLI::Option*> Shown(const CLI::App& app, bool positional) {
  return app.get_options([positional](const CLI::Option* option) {
    return !option->get_group().empty() && option->nonpositional() != positional;
  });
}

std::vector<std::string> NamesOf(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// What an option's value is called and, for a closed set, its choices; CLI11
// spells them as --help shows them: "TEXT:{sweep,grid}".
struct ValueForm {
  std::string name;
  std::vector<std::string> choices;
};

ValueForm ValueOf(const CLI::Option& option) {
  ValueForm form;
  if (option.get_type_size() == 0) return form;  // a flag
  std::string text = option.get_type_name();
  const std::size_t colon = text.find(':');
  form.name = text.substr(0, colon);
  if (colon == std::string::npos) return form;
  for (const std::string& part : CLI::detail::split(text.substr(colon + 1), ':')) {
    if (part.size() >= 2 && part.front() == '{' && part.back() == '}') {
      for (const std::string& choice : CLI::detail::split(part.substr(1, part.size() - 2), ',')) {
        form.choices.push_back(choice);
      }
    }
  }
  return form;
}

std::vector<std::string> SortedNames(const std::set<CLI::Option*>& options) {
  std::vector<std::string> names;
  for (const CLI::Option* option : options) names.push_back(option->get_name());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Manual pages ----

// Text for a roff text line.  A hyphen between two letters or digits stays a
// hyphen ("self-checking"); any other is a minus, so that options and
// negative numbers read and copy as typed.
std::string Roff(std::string_view text) {
  const auto word = [&](std::size_t i) {
    return i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]));
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' && !(i > 0 && word(i - 1) && word(i + 1))) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A line that starts with a control character would be taken for a request.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string Bold(std::string_view text) {
  return "\\fB" + Roff(text) + "\\fR";
}
std::string Italic(std::string_view text) {
  return "\\fI" + Roff(text) + "\\fR";
}

// Free text: its lines filled, a blank line a new paragraph.
void Paragraphs(std::ostream& out, const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool blank = false;
  while (std::getline(lines, line)) {
    if (line.find_first_not_of(' ') == std::string::npos) {
      blank = true;
      continue;
    }
    if (blank) out << ".PP\n";
    blank = false;
    out << Roff(line) << '\n';
  }
}

std::string PageName(const CommandPath& path) {
  return Join(path, "-");
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The lines under an option's or argument's tag: its help, then what --help
// adds after the value's name.
void OptionBody(std::ostream& out, const CLI::Option& option) {
  out << Roff(option.get_description()) << '\n';
  std::vector<std::string> notes;
  const ValueForm value = ValueOf(option);
  if (!value.choices.empty()) notes.push_back("One of: " + Join(value.choices, ", ") + ".");
  if (!option.get_default_str().empty())
    notes.push_back("Default: " + option.get_default_str() + ".");
  if (option.get_required()) notes.push_back("Required.");
  if (!option.get_needs().empty()) {
    notes.push_back("Needs: " + Join(SortedNames(option.get_needs()), ", ") + ".");
  }
  if (!option.get_excludes().empty()) {
    notes.push_back("Excludes: " + Join(SortedNames(option.get_excludes()), ", ") + ".");
  }
  for (const std::string& note : notes) out << ".br\n" << Roff(note) << '\n';
}

void WritePage(std::ostream& out, const CLI::App& app, const CommandPath& path,
               const std::string& version, const std::vector<std::string>& related) {
  const std::string name = PageName(path);
  out << ".TH " << Roff(Upper(name)) << " 1 \"\" "
      << "\"" << Roff(path.front() + " " + version)
      << "\" \"User Commands\"\n"
      // No hyphenation or justification: option names stay whole, as typed.
      << ".nh\n.ad l\n";
  out << ".SH NAME\n" << Roff(name) << " \\- " << Roff(app.get_description()) << '\n';

  const std::vector<const CLI::Option*> arguments = Shown(app, true);
  const std::vector<const CLI::Option*> options = Shown(app, false);
  const std::vector<const CLI::App*> subcommands = Subcommands(app);
  out << ".SH SYNOPSIS\n" << Bold(Join(path, " "));
  if (!options.empty()) out << " [" << Italic("OPTIONS") << "]";
  for (const CLI::Option* argument : arguments) {
    const std::string shown = Italic(argument->get_name(true));
    out << ' ' << (argument->get_required() ? shown : "[" + shown + "]");
  }
  if (!subcommands.empty()) out << ' ' << Italic("SUBCOMMAND") << " ...";
  out << '\n';

  out << ".SH DESCRIPTION\n";
  Paragraphs(out, app.get_description());

  if (!subcommands.empty()) {
    out << ".SH COMMANDS\n";
    for (const CLI::App* sub : subcommands) {
      CommandPath subPath = path;
      subPath.push_back(sub->get_name());
      out << ".TP\n"
          << Bold(sub->get_name()) << '\n'
          << Roff(sub->get_description()) << "; see " << Bold(PageName(subPath)) << "(1).\n";
    }
  }
  if (!arguments.empty()) {
    out << ".SH ARGUMENTS\n";
    for (const CLI::Option* argument : arguments) {
      out << ".TP\n" << Italic(argument->get_name(true));
      const ValueForm value = ValueOf(*argument);
      if (!value.name.empty()) out << " (" << Italic(value.name) << ")";
      out << '\n';
      OptionBody(out, *argument);
    }
  }
  if (!options.empty()) {
    out << ".SH OPTIONS\n";
    for (const CLI::Option* option : options) {
      std::vector<std::string> names;
      for (const std::string& each : NamesOf(*option)) names.push_back(Bold(each));
      out << ".TP\n" << Join(names, ", ");
      const ValueForm value = ValueOf(*option);
      if (!value.name.empty()) out << ' ' << Italic(value.name);
      out << '\n';
      OptionBody(out, *option);
    }
  }
  // The footer is the notes, then the examples --help shows: those have a
  // section of their own.
  const std::string command = Join(CommandPath(path.begin() + 1, path.end()), " ");
  const std::span<const exprgen::cli::Example> examples = exprgen::cli::ExamplesOf(command);
  std::string notes = app.get_footer();
  if (!examples.empty()) {
    const std::size_t at = notes.find(std::string(exprgen::cli::kExamplesHeading));
    notes.resize(at == std::string::npos ? notes.size() : at);
    while (!notes.empty() && notes.back() == '\n') notes.pop_back();
  }
  if (!notes.empty()) {
    out << ".SH NOTES\n";
    Paragraphs(out, notes);
  }
  if (!examples.empty()) {
    out << ".SH EXAMPLES\n";
    for (const exprgen::cli::Example& example : examples) {
      // A command line's quotes stay the shell's, not typographic ones.
      std::string line;
      for (const char c : Roff(example.line))
        line += c == '\'' ? std::string("\\(aq") : std::string(1, c);
      out << ".PP\n"
          << Roff(std::string(example.what) + ":") << "\n.RS 4\n.EX\n"
          << line << "\n.EE\n.RE\n";
    }
  }
  std::vector<std::string> seeAlso;
  for (const std::string& page : related) {
    if (page != name) seeAlso.push_back(Bold(page) + "(1)");
  }
  if (!seeAlso.empty()) out << ".SH SEE ALSO\n" << Join(seeAlso, ",\n") << '\n';
}

// Every command with its path, the program first, each before its subcommands.
void Walk(const CLI::App& app, const CommandPath& path,
          std::vector<std::pair<CommandPath, const CLI::App*>>& commands) {
  commands.emplace_back(path, &app);
  for (const CLI::App* sub : Subcommands(app)) {
    CommandPath subPath = path;
    subPath.push_back(sub->get_name());
    Walk(*sub, subPath, commands);
  }
}

// ---- Bash completion ----

// The compgen action for a value, by the name the option gives it.
struct ValueCompletion {
  std::string_view valueName;
  std::string_view action;
};

constexpr ValueCompletion kValueCompletions[] = {
    {"FILE", "-f"}, {"DEVICE", "-f"}, {"DIR", "-d"}, {"FOLDER", "-d"}, {"OUT", "-d"},
};

std::string FileAction(const ValueForm& value) {
  for (const ValueCompletion& completion : kValueCompletions) {
    if (value.name == completion.valueName) return std::string(completion.action);
  }
  return {};
}

// A word that compgen -W takes as it is: its word list is expanded by the shell.
bool PlainWord(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_.,+-/:=@%^").find(c) != std::string_view::npos;
  });
}

std::string WordList(std::vector<std::string> words) {
  words.erase(std::remove_if(words.begin(), words.end(),
                             [](const std::string& w) { return !PlainWord(w); }),
              words.end());
  return "'" + Join(words, " ") + "'";
}

// A word in single quotes, as bash reads it back whatever it holds.
std::string ShellQuoted(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// The values the program's own tables give an option ("signed constant" and
// "//" too), as a bash array.
std::string ValueArray(const std::vector<std::string>& words) {
  std::vector<std::string> quoted;
  for (const std::string& word : words) quoted.push_back(ShellQuoted(word));
  return "values=(" + Join(quoted, " ") + ")";
}

// Options and words in a case pattern, quoted.
std::string Pattern(const std::string& command, const std::string& word) {
  return "'" + command + ":" + word + "'";
}

void WriteBashCompletion(std::ostream& out,
                         const std::vector<std::pair<CommandPath, const CLI::App*>>& commands) {
  const std::string program = commands.front().first.front();
  // The subcommands after the program's name: "" for the program itself.
  const auto key = [](const CommandPath& path) {
    return Join(CommandPath(path.begin() + 1, path.end()), " ");
  };
  out << "# bash completion for " << program
      << ", written at build time from the program's own option definitions.\n"
      << "_" << program << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      << "  local command= words= files= list= i item typed prefix=\n"
      << "  local -a values=()\n"
      << "  # --option=value: bash splits it at the = sign.\n"
      << "  [[ $cur == = ]] && cur=\n"
      << "  [[ $prev == = && COMP_CWORD -gt 1 ]] && prev=${COMP_WORDS[COMP_CWORD-2]}\n"
      << "  # The subcommands named so far.\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case \"$command:${COMP_WORDS[i]}\" in\n";
  for (const auto& [path, app] : commands) {
    for (const CLI::App* sub : Subcommands(*app)) {
      CommandPath subPath = path;
      subPath.push_back(sub->get_name());
      out << "      " << Pattern(key(path), sub->get_name()) << ") command='" << key(subPath)
          << "' ;;\n";
    }
  }
  out << "    esac\n"
      << "  done\n"
      << "  case \"$command:$prev\" in\n";
  // After an option that takes a value: its choices, a file name, or nothing.
  for (const auto& [path, app] : commands) {
    for (const CLI::Option* option : Shown(*app, false)) {
      const ValueForm value = ValueOf(*option);
      if (value.name.empty()) continue;
      std::vector<std::string> patterns;
      exprgen::cli::OptionValues offered;
      for (const std::string& name : NamesOf(*option)) {
        patterns.push_back(Pattern(key(path), name));
        if (offered.words.empty()) offered = exprgen::cli::ValuesOf(name);
      }
      out << "    " << Join(patterns, "|") << ") ";
      if (!value.choices.empty()) {
        out << "words=" << WordList(value.choices);
      } else if (!offered.words.empty()) {
        out << ValueArray(offered.words) << (offered.list ? " list=1" : "");
      } else {
        out << "files='" << FileAction(value) << "'";
      }
      out << " ;;\n";
    }
  }
  // Otherwise the command's subcommands and options, or a file for its
  // argument when no option is being typed.
  out << "    *)\n"
      << "      case \"$command\" in\n";
  for (const auto& [path, app] : commands) {
    std::vector<std::string> words;
    for (const CLI::App* sub : Subcommands(*app)) words.push_back(sub->get_name());
    for (const CLI::Option* option : Shown(*app, false)) {
      for (const std::string& name : NamesOf(*option)) words.push_back(name);
    }
    out << "        '" << key(path) << "') words=" << WordList(words);
    for (const CLI::Option* argument : Shown(*app, true)) {
      const std::string action = FileAction(ValueOf(*argument));
      if (!action.empty()) {
        out << "\n          [[ $cur == -* ]] || { words=; files='" << action << "'; }";
        break;
      }
    }
    out << " ;;\n";
  }
  out << "      esac ;;\n"
      << "  esac\n"
      << "  COMPREPLY=()\n"
      << "  if [[ -n $files ]]; then\n"
      << "    compopt -o filenames 2>/dev/null\n"
      << "    local IFS=$'\\n'\n"
      << "    COMPREPLY=($(compgen \"$files\" -- \"$cur\"))\n"
      << "  elif [[ -n $words ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
      << "  elif ((${#values[@]})); then\n"
      << "    # Values with blanks or shell characters (\"signed constant\", \"*\"):\n"
      << "    # matched as typed, without their quoting, and offered quoted.  A list\n"
      << "    # completes its last item.\n"
      << "    typed=${cur//\\\\/}\n"
      << "    typed=${typed//[\\\"\\']/}\n"
      << "    if [[ -n $list && $typed == *,* ]]; then\n"
      << "      prefix=${typed%,*},\n"
      << "      typed=${typed##*,}\n"
      << "    fi\n"
      << "    for item in \"${values[@]}\"; do\n"
      << "      [[ $item == \"$typed\"* ]] || continue\n"
      << "      # A comma needs no quoting; printf %q gives it a backslash.\n"
      << "      item=$(printf '%q' \"$prefix$item\")\n"
      << "      COMPREPLY+=(\"${item//\\\\,/,}\")\n"
      << "    done\n"
      << "  fi\n"
      << "}\n"
      << "complete -F _" << program << ' ' << program << '\n';
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::cerr << "exprgen_manual: cannot write " << path << '\n';
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Usage: exprgen_manual VERSION FOLDER\n";
    return 2;
  }
  const std::string version = argv[1];
  const fs::path folder = argv[2];
  bool written = true;
  exprgen::cli::ReadCommandLine([&](const CLI::App& app) {
    std::vector<std::pair<CommandPath, const CLI::App*>> commands;
    Walk(app, {app.get_name()}, commands);

    std::vector<std::string> pages;
    for (const auto& [path, command] : commands) pages.push_back(PageName(path));
    pages.push_back("Expression_Gen");  // the window, whose page is written by hand

    fs::remove_all(folder / "man1");
    fs::create_directories(folder / "man1");
    for (const auto& [path, command] : commands) {
      std::ostringstream page;
      WritePage(page, *command, path, version, pages);
      written = WriteFile(folder / "man1" / (PageName(path) + ".1"), page.str()) && written;
    }
    std::ostringstream completion;
    WriteBashCompletion(completion, commands);
    written = WriteFile(folder / (app.get_name() + ".bash"), completion.str()) && written;
  });
  return written ? 0 : 1;
}
