/*
 * Puts the shards of one campaign back together. ReadShards comes first: it reads each folder's
 * campaign.json, and returns a set only if the shards agree on what they were made from and are
 * complete and without duplicates. MergedCampaign then interleaves their results into the matrix's
 * order without checking again, and CopyShards uses the same arithmetic to fetch each
 * combination's folder from the shard that holds it. Both rely on the set being sorted by shard
 * index, so a set not made by ReadShards must keep that order too.
 */
#include "campaign/merge.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "campaign/campaign_report.h"
#include "checker/json_nesting.h"
#include "files/read_file.h"
#include "generator/error.h"
#include "generator/language.h"
#include "generator/program_form.h"

namespace exprgen::campaign {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A campaign.json holds every combination's report of its share: a few
// kilobytes each, so this is hundreds of thousands of them.
constexpr std::uint64_t kMaxCampaignBytes = std::uint64_t{1} << 30;

std::string Joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += (text.empty() ? "" : ",") + item;
  // An empty list still gets a visible word, so that a message about a difference never shows an
  // empty pair of quotes.
  return text.empty() ? "(none)" : text;
}

// Reads one report and checks it as far as it can be checked alone; what needs the other shards is
// left to ReadShards. Anything malformed ends in an exception that names the file, so a returned
// ShardReport is filled in completely.
ShardReport ReadShard(const fs::path& folder) {
  const fs::path file = folder / "campaign.json";
  files::RegularFileRead read = files::ReadRegularFile(file, kMaxCampaignBytes);
  // Only a failure of the system carries an error number to put into words; the other kinds of
  // failure share the general message below.
  if (read.failure == files::RegularFileRead::Failure::System) {
    throw FileSystemError("Unable to read " + file.string() + ": " + std::strerror(read.error) +
                          (read.error == ENOENT ? " (its shard has not run there)" : ""));
  }
  if (read.failure != files::RegularFileRead::Failure::None)
    throw FileSystemError("Unable to read " + file.string() + ": no campaign's report");
  // This always throws, so the code behind each call can rely on the condition that was tested.
  const auto refuse = [&file](const std::string& why) -> void {
    throw ParameterError(file.string() + " is no shard's report: " + why);
  };
  // The depth is checked on the raw bytes, before the parser builds a tree from them.
  if (!checker::JsonNestingWithin(read.bytes)) refuse("nested deeper than any report");
  // With exceptions turned off, a syntax error yields a discarded value, which is no object, so
  // the next test covers broken JSON as well.
  const Json json = Json::parse(read.bytes, nullptr, false);
  if (!json.is_object()) refuse("no JSON object");

  ShardReport shard;
  shard.folder = folder;
  // Missing fields and wrong types need no tests of their own: at() and get() throw a
  // Json::exception, which the handler below turns into a refusal.
  try {
    const Json& place = json.at("shard");
    if (place.is_null()) {
      throw ParameterError(folder.string() +
                           " holds a whole campaign, not a shard (its campaign ran without "
                           "--shard)");
    }
    const auto index = place.at("index").get<std::uint64_t>();
    const auto count = place.at("count").get<std::uint64_t>();
    // The range is checked on the 64-bit values before they are narrowed. Checked afterwards, an
    // index of 4294967297 would have become 1 and passed.
    if (index < 1 || index > count || count > kMostShards) refuse("no shard K/N");
    shard.shard = {static_cast<unsigned>(index), static_cast<unsigned>(count)};
    shard.language = json.at("language").get<std::string>();
    if (FindLanguage(shard.language) == nullptr) refuse("no language is called " + shard.language);
    shard.cpu = json.at("cpu").get<std::string>();
    shard.pattern = json.at("pattern").get<std::string>();
    for (const auto& [role, version] : json.at("versions").items())
      shard.versions.push_back({role, version.get<std::string>()});
    const Json& matrix = json.at("matrix");
    shard.matrix.combinations = matrix.at("combinations").get<std::size_t>();
    for (const auto& [field, list] :
         {std::pair{"ops", &MatrixAxes::ops}, std::pair{"types1", &MatrixAxes::types1},
          std::pair{"types2", &MatrixAxes::types2}, std::pair{"results", &MatrixAxes::results}}) {
      // The field's name and the member it fills are paired in the list above, so one line reads
      // all four axes.
      shard.matrix.*list = matrix.at(field).get<std::vector<std::string>>();
    }
    // A shard from before forms were named holds the default form alone.
    shard.matrix.forms =
        matrix.value("forms", std::vector<std::string>{std::string(DefaultForm().name)});
    // And one without literals names none.
    shard.matrix.literals = matrix.value(
        "literals", std::vector<std::string>{std::string(LiteralOperands().front().name)});
    for (const auto& [name, value] : json.at("parameters").items())
      shard.record.emplace_back(name, value.get<std::string>());
    const Json& summary = json.at("summary");
    const double seconds = summary.at("seconds").get<double>();
    // Both tests are negated so that a value which compares false with everything, such as NaN, is
    // refused too.
    if (!(seconds >= 0) || !(seconds <= 1e12)) refuse("\"seconds\" is no time");
    shard.times.seconds = seconds;
    for (const auto& [field, member] : {std::pair{"started", &CampaignTimes::started},
                                        std::pair{"ended", &CampaignTimes::ended}}) {
      // A null time leaves the member empty, and the merge skips empty times.
      if (!json.at(field).is_null()) shard.times.*member = json.at(field).get<std::string>();
    }
    for (const Json& entry : json.at("combinations")) {
      // Such an entry has only its names, so the combination is rebuilt from them and an empty
      // result is stored beside it. Both lists must grow together, because the merge reads them
      // with the same index.
      if (entry.at("verdict") == "not run") {
        Combination combination{entry.at("operator").get<std::string>(),
                                entry.at("type1").get<std::string>(),
                                entry.at("type2").get<std::string>(),
                                entry.at("result").get<std::string>(),
                                CombinationForm(entry.value("form", std::string())),
                                entry.value("literal", std::string())};
        // The folder must be exactly what the combination's names produce. CopyShards later builds
        // its paths from those names, so a report can't point it elsewhere.
        if (entry.at("folder") != FolderOf(combination)) refuse("a combination outside its folder");
        shard.combinations.push_back(std::move(combination));
        shard.results.emplace_back();
        continue;
      }
      CombinationResult result = ReadCombinationJson(entry.dump());
      // Its folder is copied: only where the combination's name puts it.
      if (result.folder != FolderOf(result.combination)) refuse("a combination outside its folder");
      shard.combinations.push_back(result.combination);
      shard.results.emplace_back(std::move(result));
    }
  } catch (const Json::exception& error) {
    refuse(error.what());
  } catch (const ParameterError&) {
    // Refusals made inside the block already name the file or folder and pass through unchanged.
    // This handler must stay ahead of the next one, which would wrap such a message a second time.
    throw;
  } catch (const AppError& error) {
    refuse(error.Message());
  }
  // The merge indexes the share without testing bounds, so the count must be exact here: shard 2/3
  // of 8 combinations must hold 3, those at positions 1, 4 and 7.
  if (shard.combinations.size() != ShareSize(shard.matrix.combinations, shard.shard)) {
    refuse("shard " + ShardText(shard.shard) + " of " + std::to_string(shard.matrix.combinations) +
           " combinations holds " +
           std::to_string(ShareSize(shard.matrix.combinations, shard.shard)) + ", not " +
           std::to_string(shard.combinations.size()));
  }
  return shard;
}

// What one shard's campaign was made from, each thing by the name the
// refusal gives it, the likeliest to differ first.
std::vector<std::pair<std::string, std::string>> MadeFrom(const ShardReport& shard) {
  // The shard's index is left out, being the one thing that has to differ between shards. The
  // order matters, since Difference reports the first mismatch it meets.
  std::vector<std::pair<std::string, std::string>> made = {
      {"the language", shard.language},
      {"the target", shard.cpu},
      {"the pattern", shard.pattern},
      {"the number of shards", std::to_string(shard.shard.count)},
      {"the matrix's operators", Joined(shard.matrix.ops)},
      {"the matrix's operand 1 types", Joined(shard.matrix.types1)},
      {"the matrix's operand 2 types", Joined(shard.matrix.types2)},
      {"the matrix's result types", Joined(shard.matrix.results)},
      {"the matrix's size", std::to_string(shard.matrix.combinations)},
  };
  for (const runner::ToolVersion& tool : shard.versions)
    made.emplace_back("the " + tool.role + "'s version", tool.version);
  // The recorded parameters come last, so a difference in the language or the target is reported
  // before the settings that may differ because of it.
  made.insert(made.end(), shard.record.begin(), shard.record.end());
  return made;
}

// The first thing two shards were made from differently, in words.
std::string Difference(const ShardReport& a, const ShardReport& b) {
  const auto madeA = MadeFrom(a);
  const auto madeB = MadeFrom(b);
  const auto valueIn = [](const auto& made, const std::string& name) {
    for (const auto& [each, value] : made) {
      if (each == name) return value;
    }
    // A name that one shard lacks compares as this word, so a tool or parameter present on one
    // side only counts as a difference.
    return std::string("(none)");
  };
  std::vector<std::string> names;
  for (const auto& [name, value] : madeA) names.push_back(name);
  // The names of both sides are gathered, or something that only the second shard has would go
  // unnoticed. Names found in both are compared twice, which changes nothing.
  for (const auto& [name, value] : madeB) names.push_back(name);
  for (const std::string& name : names) {
    const std::string valueA = valueIn(madeA, name);
    const std::string valueB = valueIn(madeB, name);
    if (valueA != valueB) {
      return name + " is '" + valueA + "' in " + a.folder.string() + " but '" + valueB + "' in " +
             b.folder.string();
    }
  }
  // An empty text means that no difference was found.
  return {};
}

// Every file and folder below `from`, copied into `to`; links are not
// followed (a campaign follows none) and nothing but files and folders is
// copied.
void CopyTree(const fs::path& from, const fs::path& to) {
  const auto fail = [](const fs::path& path, const std::error_code& error) {
    throw FileSystemError("Unable to copy " + path.string() + ": " + error.message());
  };
  std::error_code error;
  // Creating a folder that exists already is no error, so a tree may be copied over one that is
  // partly there.
  fs::create_directories(to, error);
  if (error) fail(to, error);
  // A failure to open or to advance the iterator ends the loop, and the check after it reports the
  // error; failures on a single entry are reported at once with that entry's path.
  for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    // symlink_status looks at the entry itself and not at what it points to, so a link is neither
    // a folder nor a file here and is passed over.
    const fs::file_type type = it->symlink_status(error).type();
    if (error) fail(it->path(), error);
    const fs::path target = to / it->path().filename();
    if (type == fs::file_type::directory) {
      CopyTree(it->path(), target);
    } else if (type == fs::file_type::regular) {
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, error);
      if (error) fail(it->path(), error);
    }
  }
  if (error) fail(from, error);
}

}  // namespace

// The order of the checks counts: folders first, then the reports, then whether they agree, and
// only then whether the set is complete, because the number of shards is meaningful only once all
// reports give the same one.
ShardSet ReadShards(const std::vector<fs::path>& folders) {
  ShardSet set;
  if (folders.empty()) throw ParameterError("no shard's folder to merge");
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::error_code error;
    if (!fs::is_directory(folders[i], error))
      throw FileSystemError("Unable to read " + folders[i].string() + ": it is no folder");
    for (std::size_t k = 0; k < i; ++k) {
      // Compares what the paths lead to and not their spelling, so "a" and "./a" are recognised as
      // one folder.
      if (fs::equivalent(folders[k], folders[i], error)) {
        throw ParameterError(folders[k].string() + " and " + folders[i].string() +
                             " are the same folder: each shard is merged once");
      }
    }
  }
  for (const fs::path& folder : folders) {
    // The lock is made before the report is read and is kept in the returned set, so it lasts as
    // long as the caller keeps the set and not just for this loop.
    set.locks.emplace_back(folder);
    set.shards.push_back(ReadShard(folder));
  }
  const ShardReport& first = set.shards.front();
  // Comparing each shard with the first is enough, since equality with the same one makes them all
  // equal.
  for (const ShardReport& shard : set.shards) {
    if (const std::string differ = Difference(first, shard); !differ.empty())
      throw ParameterError("the shards were made from different parameters: " + differ);
  }
  // The merge finds shards by position, so they are put in index order whatever order the folders
  // were given in. The sort is stable, so two copies of one shard are named in the order given.
  std::stable_sort(
      set.shards.begin(), set.shards.end(),
      [](const ShardReport& a, const ShardReport& b) { return a.shard.index < b.shard.index; });
  // After the sort, copies of a shard stand next to each other, so comparing neighbours finds them
  // all.
  for (std::size_t i = 1; i < set.shards.size(); ++i) {
    if (set.shards[i].shard == set.shards[i - 1].shard) {
      throw ParameterError(set.shards[i - 1].folder.string() + " and " +
                           set.shards[i].folder.string() + " are both shard " +
                           ShardText(set.shards[i].shard) + ": each shard is merged once");
    }
  }
  std::vector<std::string> missing;
  // Walks the expected indexes and the sorted shards together. With shards 1 and 3 of 4, index 1
  // matches, 2 is missing, 3 matches and 4 is missing because the list has run out.
  for (unsigned index = 1, at = 0; index <= first.shard.count; ++index) {
    if (at < set.shards.size() && set.shards[at].shard.index == index) {
      ++at;
    } else {
      missing.push_back(ShardText({index, first.shard.count}));
    }
  }
  if (!missing.empty()) {
    std::string list;
    // A count may be very large, so at most ten are spelled out: 12 missing shards give ten names
    // and "and 2 more".
    for (std::size_t i = 0; i < missing.size() && i < 10; ++i)
      list += (i == 0 ? "" : ", ") + missing[i];
    if (missing.size() > 10) list += " and " + std::to_string(missing.size() - 10) + " more";
    throw ParameterError((missing.size() == 1 ? "shard " + list + " is missing"
                                              : "shards " + list + " are missing") +
                         ": the merged campaign is made of every shard");
  }
  // Only an edited report could hold a combination twice; its folder would
  // be copied over another's.
  std::set<std::string> seen;
  for (const ShardReport& shard : set.shards) {
    for (const Combination& combination : shard.combinations) {
      // insert reports whether the folder was new. Folders are compared, not combinations, because
      // it is the folder that would be overwritten.
      if (!seen.insert(FolderOf(combination)).second) {
        throw ParameterError(TitleOf(combination) + " is in two shards: " + shard.folder.string() +
                             " is no shard's report");
      }
    }
  }
  // From here on the set holds shard i + 1 at position i, with none missing, and each share has
  // its full size; the two functions below index it on that basis.
  return set;
}

Campaign MergedCampaign(const ShardSet& set, const fs::path& folder) {
  const ShardReport& first = set.shards.front();
  // Copying a shard's combinations onto themselves would first remove them.
  for (const ShardReport& shard : set.shards) {
    std::error_code error;
    // A folder that does not exist yet is equivalent to none, so a fresh destination passes; the
    // error code keeps that case from throwing.
    if (fs::equivalent(folder, shard.folder, error))
      throw ParameterError(folder.string() + " is a shard's folder: merge into another");
  }
  CampaignPlan plan;
  // Made absolute at once, so that the paths built from it no longer depend on the working
  // directory.
  plan.folder = fs::absolute(folder).lexically_normal();
  plan.parameters.SetText(Param::Language, first.language);
  plan.parameters.SetText(Param::Cpu, first.cpu);
  plan.parameters.SetText(Param::Pattern, first.pattern);
  // Versions, matrix and record may come from the first shard alone, because ReadShards refused
  // any set whose shards differ in what Difference compares.
  plan.steps.versions = first.versions;
  plan.matrix = first.matrix;
  plan.record = first.record;
  // Combination i is shard (i mod N) + 1's, at i / N in its share.
  std::vector<std::optional<CombinationResult>> results;
  const std::size_t count = first.shard.count;
  for (std::size_t i = 0; i < first.matrix.combinations; ++i) {
    // Undoes the dealing of ShareOf. With 3 shards, i = 7 gives 7 % 3 = 1, which is shard 2, and 7
    // / 3 = 2, the third entry of its share of 1, 4 and 7.
    const ShardReport& shard = set.shards[i % count];
    plan.combinations.push_back(shard.combinations[i / count]);
    results.push_back(shard.results[i / count]);
  }
  CampaignTimes times;
  for (const ShardReport& shard : set.shards) {
    // The longest shard's time is taken and not the sum: shards of 40 and 65 seconds give 65.
    times.seconds = std::max(times.seconds, shard.times.seconds);
    // An empty start would sort before every real one, so it is skipped. The times are compared as
    // texts, which relies on all shards writing them in one form that sorts by time.
    if (!shard.times.started.empty() &&
        (times.started.empty() || shard.times.started < times.started))
      times.started = shard.times.started;
    // No test is needed here, because an empty text never wins a maximum against a real time.
    times.ended = std::max(times.ended, shard.times.ended);
  }
  return Campaign(std::move(plan), std::move(results), std::move(times));
}

// Expects the campaign that MergedCampaign made from this same set, since position i must mean the
// same combination in both.
void CopyShards(const ShardSet& set, const Campaign& merged) {
  const CampaignPlan& plan = merged.Plan();
  const std::size_t count = set.shards.size();
  for (std::size_t i = 0; i < plan.combinations.size(); ++i) {
    // A combination's files from an earlier merge go first: none of them
    // passes for this one's.
    const std::string name = FolderOf(plan.combinations[i]);
    std::error_code error;
    // Removing a folder that is not there is no error, so a first merge passes through here as
    // well.
    fs::remove_all(plan.folder / name, error);
    if (error) {
      throw FileSystemError("Unable to remove " + (plan.folder / name).string() + ": " +
                            error.message());
    }
    // A combination without a result has nothing copied. Its old folder is gone by now, so the
    // merged folder holds files only for combinations that have a result.
    if (merged.Results()[i]) CopyTree(set.shards[i % count].folder / name, plan.folder / name);
  }
}

}  // namespace exprgen::campaign
