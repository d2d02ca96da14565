#include "cli/reports/report_groups.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "cli/reports/expect_list.h"
#include "cli/reports/summary_format.h"

// Every literal here is ASCII: the build stores literals in code page 936, and
// what this file writes is UTF-8.

namespace {

const char* const kTargetOutcomeNames[kTargetOutcomes] = {"removed", "failed", "reported", "kept", "other"};

// The PCs a text line names before it says how many more there are; the CSV
// names all.
constexpr std::size_t kPcsShown = 5;

std::size_t outcomeIndex(const std::string& outcome) {
    const auto at = std::find(std::begin(kTargetOutcomeNames), std::end(kTargetOutcomeNames) - 1, outcome);
    return static_cast<std::size_t>(at - std::begin(kTargetOutcomeNames));
}

// Names in name order, each very same text once (acad.lsp and ACAD.LSP are two).
struct NameOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        return nameLess(a, b) || (!nameLess(b, a) && a < b);
    }
};

// What a group gathers as the reports come: the names, and each PC once under
// whichever spelling of its name came first.
struct Gathered {
    std::set<std::string, NameOrder> names;
    std::unordered_map<std::string, std::string> pcs;  // by computerKey

    void addPc(const std::string& key, const std::string& computer) { pcs.emplace(key, computer); }

    std::vector<std::string> pcsInNameOrder() const {
        std::vector<std::string> computers;
        for (const auto& pc : pcs)
            computers.push_back(pc.second);
        std::sort(computers.begin(), computers.end(), NameOrder());
        return computers;
    }
};

// A PC of a report: its key for counting, its name for showing.
struct Pc {
    std::string key;
    std::string name;
};

void addTarget(HashGroup& group, Gathered& gathered, const ReportedTarget& target, const Pc& pc) {
    if (group.files == 0) {
        group.samplePath = target.path;
        group.sampleComputer = pc.name;
    }
    ++group.files;
    ++group.outcomes[outcomeIndex(target.outcome)];
    gathered.addPc(pc.key, pc.name);
    gathered.names.insert(fileNameOf(target.path));
}

void finish(HashGroup& group, const Gathered& gathered) {
    group.computers = gathered.pcsInNameOrder();
    group.names.assign(gathered.names.begin(), gathered.names.end());
}

std::string commaList(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// "on DESIGN-02, DESIGN-03 and 4 more".
std::string pcsLine(const std::vector<std::string>& computers) {
    const std::size_t shown = std::min(computers.size(), kPcsShown);
    std::string line = "on " + commaList(std::vector<std::string>(computers.begin(), computers.begin() + shown));
    if (computers.size() > shown)
        line += " and " + std::to_string(computers.size() - shown) + " more";
    return line;
}

std::string outcomesLine(const HashGroup& group) {
    std::string line;
    for (std::size_t i = 0; i < kTargetOutcomes; ++i) {
        if (group.outcomes[i] > 0)
            line += (line.empty() ? "" : ", ") + std::string(kTargetOutcomeNames[i]) + " " +
                    std::to_string(group.outcomes[i]);
    }
    return line;
}

// What every grouping says under its table: what it grouped, and what it could not.
std::string leftOutLines(const Groups& groups) {
    std::string text;
    if (!groups.unreadable.empty()) {
        text += counted(groups.unreadable.size(), "report", "reports") + " could not be read:\n";
        for (const ReportRow& row : groups.unreadable)
            text += "  " + row.name + ": " + row.unreadable + "\n";
    }
    return text;
}

std::string groupedLine(const Groups& groups) {
    return counted(groups.reports, "report", "reports") + " of " + counted(groups.pcs, "PC", "PCs");
}

}  // namespace

Groups groupReports(const std::vector<ReportRow>& reports) {
    Groups groups;
    Gathered allPcs;
    Gathered unhashed;
    Gathered withoutAudit;
    std::unordered_map<std::string, std::size_t> hashAt;  // by SHA-256, in groups.hashes
    std::vector<Gathered> hashes;
    std::unordered_map<std::string, std::size_t> findingAt;  // by id, in groups.findings
    std::vector<Gathered> findings;
    for (const ReportRow& row : reports) {
        if (row.outcome == ReportOutcome::neverReported)
            continue;
        if (row.outcome == ReportOutcome::reportUnreadable) {
            groups.unreadable.push_back(row);
            continue;
        }
        ++groups.reports;
        const Pc pc{computerKey(row.computer), row.computer};
        allPcs.addPc(pc.key, pc.name);
        for (const ReportedTarget& target : row.targets) {
            if (target.sha256.empty()) {
                addTarget(groups.unhashed, unhashed, target, pc);
                continue;
            }
            const auto [at, added] = hashAt.emplace(target.sha256, groups.hashes.size());
            if (added) {
                groups.hashes.emplace_back();
                groups.hashes.back().sha256 = target.sha256;
                hashes.emplace_back();
            }
            addTarget(groups.hashes[at->second], hashes[at->second], target, pc);
        }
        if (!row.footholds && !row.riskySettings)
            withoutAudit.addPc(pc.key, pc.name);
        for (const auto* found : {&row.footholds, &row.riskySettings}) {
            for (const AuditFinding& finding : found->value_or(std::vector<AuditFinding>())) {
                const auto [at, added] = findingAt.emplace(finding.id, groups.findings.size());
                if (added) {
                    groups.findings.push_back({finding.id, finding.kind, finding.place, finding.advice, {}, 0});
                    findings.emplace_back();
                }
                ++groups.findings[at->second].findings;
                findings[at->second].addPc(pc.key, pc.name);
            }
        }
    }
    groups.pcs = allPcs.pcs.size();
    for (std::size_t i = 0; i < groups.hashes.size(); ++i)
        finish(groups.hashes[i], hashes[i]);
    finish(groups.unhashed, unhashed);
    for (std::size_t i = 0; i < groups.findings.size(); ++i)
        groups.findings[i].computers = findings[i].pcsInNameOrder();
    groups.withoutAudit = withoutAudit.pcsInNameOrder();
    std::sort(groups.hashes.begin(), groups.hashes.end(), [](const HashGroup& a, const HashGroup& b) {
        if (a.computers.size() != b.computers.size())
            return a.computers.size() > b.computers.size();
        if (a.files != b.files)
            return a.files > b.files;
        return a.sha256 < b.sha256;
    });
    std::sort(groups.findings.begin(), groups.findings.end(), [](const FindingGroup& a, const FindingGroup& b) {
        if (a.computers.size() != b.computers.size())
            return a.computers.size() > b.computers.size();
        return NameOrder()(a.id, b.id);
    });
    return groups;
}

std::string hashGroupsText(const Groups& groups) {
    std::vector<std::vector<std::string>> lines = {{"PCs", "files", "sha256", "names"}};
    for (const HashGroup& group : groups.hashes) {
        lines.push_back({std::to_string(group.computers.size()), std::to_string(group.files), group.sha256,
                         commaList(group.names)});
        lines.push_back(
            {"    " + outcomesLine(group) + "; " + pcsLine(group.computers) + "; e.g. " + group.samplePath});
    }
    std::string text = textTable(lines, {Align::right, Align::right, Align::left, Align::left});
    std::size_t files = 0;
    for (const HashGroup& group : groups.hashes)
        files += group.files;
    text += "\n" + groupedLine(groups) + ": " + counted(files, "file", "files") + " of " +
            counted(groups.hashes.size(), "content", "contents") + "\n";
    if (groups.unhashed.files > 0)
        text += counted(groups.unhashed.files, "file", "files") +
                " without a SHA-256 (their content could not be read), " + pcsLine(groups.unhashed.computers) + "\n";
    return text + leftOutLines(groups);
}

std::string findingGroupsText(const Groups& groups) {
    std::vector<std::vector<std::string>> lines = {{"PCs", "kind", "id"}};
    for (const FindingGroup& group : groups.findings) {
        lines.push_back({std::to_string(group.computers.size()), group.kind, group.id});
        lines.push_back({"    " + pcsLine(group.computers) + "; e.g. " + group.place});
        if (!group.advice.empty())
            lines.push_back({"    advice: " + group.advice});
    }
    std::string text = textTable(lines, {Align::right, Align::left, Align::left});
    text += "\n" + groupedLine(groups) + ": " + counted(groups.findings.size(), "finding", "findings") + "\n";
    if (!groups.withoutAudit.empty())
        text += counted(groups.withoutAudit.size(), "PC's report leaves", "PCs' reports leave") +
                " the audit out: " + commaList(groups.withoutAudit) + "\n";
    return text + leftOutLines(groups);
}

std::string hashGroupsCsv(const Groups& groups) {
    std::string csv = kUtf8Bom;
    std::vector<std::string> headings = {"sha256", "pcs", "files"};
    headings.insert(headings.end(), std::begin(kTargetOutcomeNames), std::end(kTargetOutcomeNames));
    headings.insert(headings.end(), {"names", "sample_path", "sample_computer", "computers"});
    csv += csvRecord(headings);
    std::vector<const HashGroup*> all;
    for (const HashGroup& group : groups.hashes)
        all.push_back(&group);
    // The files without a SHA-256 last, under an empty one.
    if (groups.unhashed.files > 0)
        all.push_back(&groups.unhashed);
    for (const HashGroup* group : all) {
        std::vector<std::string> cells = {group->sha256, std::to_string(group->computers.size()),
                                          std::to_string(group->files)};
        for (std::size_t count : group->outcomes)
            cells.push_back(std::to_string(count));
        cells.insert(cells.end(), {joinedList(group->names), group->samplePath, group->sampleComputer,
                                   joinedList(group->computers)});
        csv += csvRecord(cells);
    }
    return csv;
}

std::string findingGroupsCsv(const Groups& groups) {
    std::string csv = kUtf8Bom;
    csv += csvRecord({"id", "kind", "pcs", "findings", "sample_place", "advice", "computers"});
    for (const FindingGroup& group : groups.findings)
        csv += csvRecord({group.id, group.kind, std::to_string(group.computers.size()), std::to_string(group.findings),
                          group.place, group.advice, joinedList(group.computers)});
    return csv;
}
