// Thousands of generated trees, each scanned under a random script of clicks,
// checked against the invariants a user trusts: nothing but a target is ever
// deleted, every outcome is told once, Stop and Exit stop all deletion, and every
// run ends and cleans up.
//
// CADCLEAN_TREES=N runs N trees (default 3000); CADCLEAN_SEED=S replays one tree.
#include <cstdlib>
#include <random>

#include "engine/target_names.h"
#include "tests/host/engine_test_support.h"

namespace {

bool bearsTargetName(const std::string& name) {
    for (const char* target : kTargetNames) {
        if (sameNameIgnoringCase(name, target))
            return true;
    }
    return false;
}

std::string lastComponent(const std::string& path) {
    return path.substr(path.rfind('\\') + 1);
}

// A file the generator planted, and whether a complete run may leave it behind.
struct PlantedFile {
    std::string path;
    bool target = false;
    bool mayStay = false;  // read-only, refused, vanishing or in an unreadable directory
};

class TreeGenerator {
  public:
    TreeGenerator(FakePlatform& fake, unsigned seed) : fake_(fake), random_(seed) {}

    std::vector<PlantedFile> build() {
        const char* roots[] = {"c:\\", "d:\\", "e:\\", "q:\\", "z:\\"};
        const int drives = pick(1, 3);
        for (int i = 0; i < drives; ++i) {
            const std::string root = roots[pick(0, 4)];
            if (addedRoots_.insert(root).second) {
                fake_.addDrive(root);
                // q:\ is never walked: whatever is planted there stays.
                fillDirectory(root, pick(1, 4), root == "q:\\", {root});
            }
        }
        return files_;
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    std::string randomCase(const std::string& name) {
        std::string out = name;
        for (char& c : out) {
            if (c >= 'a' && c <= 'z' && chance(30))
                c = static_cast<char>(c - 32);
        }
        return out;
    }

    // Names one step away from a target: a changed, missing or extra character,
    // an extra extension, a prefix.
    std::string decoyOf(const std::string& target) {
        std::string decoy = target;
        switch (pick(0, 4)) {
            case 0:
                decoy[static_cast<std::size_t>(pick(0, static_cast<int>(decoy.size()) - 1))] = 'x';
                break;
            case 1:
                decoy.erase(static_cast<std::size_t>(pick(0, static_cast<int>(decoy.size()) - 1)), 1);
                break;
            case 2:
                decoy += ".bak";
                break;
            case 3:
                decoy = "x" + decoy;
                break;
            default:
                decoy += " ";
                break;
        }
        return bearsTargetName(decoy) ? decoy + "~" : decoy;
    }

    std::string targetName() { return kTargetNames[pick(0, 11)]; }

    std::string fileName() {
        switch (pick(0, 3)) {
            case 0:
                return randomCase(targetName());
            case 1:
                return randomCase(decoyOf(targetName()));
            case 2:
                return "图纸" + std::to_string(pick(0, 99)) + ".dwg";
            default:
                return "file" + std::to_string(pick(0, 999)) + ".txt";
        }
    }

    std::uint32_t randomAttributes(std::uint32_t base) {
        std::uint32_t attributes = base;
        if (chance(20))
            attributes |= kAttributeHidden;
        if (chance(10))
            attributes |= kAttributeSystem;
        return attributes;
    }

    // `outOfReach`: the walk cannot get here (q:\, or below an unreadable directory).
    void fillDirectory(const std::string& directory,
                       int depthLeft,
                       bool outOfReach,
                       const std::vector<std::string>& ancestors) {
        std::set<std::string> used;
        auto fresh = [&](std::string name) {
            while (used.count(name))
                name = "n" + name;
            used.insert(name);
            return name;
        };
        if (directory.size() > 3 && chance(80))
            fake_.addDotEntries(directory);
        if (chance(5)) {
            fake_.makeUnreadable(directory);
            outOfReach = true;
        }
        const int files = pick(0, 5);
        for (int i = 0; i < files; ++i)
            plantFile(directory + fresh(fileName()), outOfReach);
        if (chance(10))  // a link back to an ancestor: never descended
            fake_.addLink(directory + fresh("loop") + "\\",
                          ancestors[static_cast<std::size_t>(pick(0, static_cast<int>(ancestors.size()) - 1))]);
        if (depthLeft == 0)
            return;
        const int subdirectories = pick(0, 3);
        for (int i = 0; i < subdirectories; ++i) {
            const std::string name = fresh(chance(15) ? randomCase(targetName()) : "dir" + std::to_string(pick(0, 99)));
            const std::string path = directory + name + "\\";
            fake_.addDirectory(path, randomAttributes(kAttributeDirectory));
            std::vector<std::string> below = ancestors;
            below.push_back(path);
            fillDirectory(path, pick(0, depthLeft - 1), outOfReach, below);
        }
    }

    void plantFile(const std::string& path, bool outOfReach) {
        PlantedFile file{path, bearsTargetName(lastComponent(path)), outOfReach};
        std::uint32_t attributes = randomAttributes(chance(50) ? kAttributeArchive : kAttributeNormal);
        if (chance(10)) {
            attributes |= kAttributeReadOnly;
            file.mayStay = true;
        }
        // Now and then a long name whose 8.3 alias is a target name: a lookup by
        // that name matches it, but it is no target.
        const bool aliasOfATarget = !file.target && chance(3);
        fake_.addFile(path, attributes, aliasOfATarget ? targetName() : "");
        if (chance(5)) {
            fake_.failDeletionOf(path);
            file.mayStay = true;
        } else if (chance(3)) {
            fake_.vanishBeforeDeletion(path);
            file.mayStay = true;
        }
        files_.push_back(file);
    }

    FakePlatform& fake_;
    std::mt19937 random_;
    std::set<std::string> addedRoots_;
    std::vector<PlantedFile> files_;
};

// The clicks of one run: when, and in which order.
struct ClickScript {
    int stopAt = 0;  // 0: never
    int scanAt = 0;
    int exitAt = 0;
};

ClickScript randomScript(unsigned seed, int typicalPumps) {
    std::mt19937 random(seed * 7919u + 13u);
    auto at = [&] { return std::uniform_int_distribution<int>(1, typicalPumps)(random); };
    ClickScript script;
    switch (random() % 6) {
        case 0:
            break;  // no click: the run ends by its summary
        case 1:
            script.stopAt = at();
            break;
        case 2:
            script.exitAt = at();
            break;
        case 3:
            script.scanAt = at();
            break;
        case 4:
            script.scanAt = at();
            script.stopAt = script.scanAt + at() / 2;
            break;
        default:
            script.scanAt = at();
            script.exitAt = script.scanAt + at() / 2;
            break;
    }
    return script;
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

void checkTree(unsigned seed) {
    SCOPED_TRACE("replay with CADCLEAN_SEED=" + std::to_string(seed));
    FakePlatform fake;
    fake.pumpLimit = 200000;
    const std::vector<PlantedFile> planted = TreeGenerator(fake, seed).build();
    const ClickScript script = randomScript(seed, 600);

    std::size_t deletionsAtStop = SIZE_MAX;
    std::size_t attemptsAtStop = SIZE_MAX;
    auto noteStop = [&] {
        deletionsAtStop = std::min(deletionsAtStop, fake.deleted.size());
        attemptsAtStop = std::min(attemptsAtStop, fake.deletionAttempts.size());
    };
    if (script.scanAt)
        fake.clickScanAtPump(script.scanAt);
    if (script.stopAt)
        fake.atPump(script.stopAt, [&] {
            requestStop();
            if (isRunGoing())
                noteStop();
        });
    if (script.exitAt)
        fake.atPump(script.exitAt, [&] {
            noteStop();
            scanState.stopRequested = 1;
            endProgram(0);
        });

    bool exited = false;
    try {
        runScan();
    } catch (const ProgramExit& exit) {
        exited = true;
        ASSERT_EQ(exit.code, 0);
    }
    const bool stopped = deletionsAtStop != SIZE_MAX;
    // Only files bearing a target name are ever deleted or even tried.
    for (const std::string& path : fake.deletionAttempts)
        ASSERT_TRUE(bearsTargetName(lastComponent(path))) << path;
    // Nothing is deleted once Stop or Exit has acted.
    if (stopped) {
        ASSERT_EQ(fake.deleted.size(), deletionsAtStop);
        ASSERT_EQ(fake.deletionAttempts.size(), attemptsAtStop);
    }
    // Every outcome since the pane was last cleared is one line and one count. (A
    // nested run started right before a deletion clears the line break that the
    // outer run had written for it, so the outer's line may follow other text.)
    ASSERT_EQ(countOf(fake.log, "病毒清除成功： "), scanState.removedCount);
    ASSERT_EQ(countOf(fake.log, "病毒清除失败： "), scanState.failedCount);
    if (scanState.removedCount > 0) {
        ASSERT_EQ(fake.captions[Control::标签3], "病毒清除成功：" + formatInteger(scanState.removedCount) + "个");
    }
    if (scanState.failedCount > 0) {
        ASSERT_EQ(fake.captions[Control::标签4], "病毒清除失败：" + formatInteger(scanState.failedCount) + "个");
    }
    // Every run on the stack has ended and released its search.
    ASSERT_FALSE(isRunGoing());
    ASSERT_EQ(fake.openSearches, 0);
    // A run that was neither stopped nor exited leaves only targets it could not delete.
    if (!stopped && !exited) {
        for (const PlantedFile& file : planted) {
            if (file.target && !file.mayStay) {
                ASSERT_FALSE(fake.exists(file.path)) << file.path;
            }
            if (!file.target) {
                ASSERT_TRUE(fake.exists(file.path)) << file.path;
            }
        }
    }
}

unsigned fromEnvironment(const char* name, unsigned fallback) {
    const char* value = std::getenv(name);
    return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

}  // namespace

TEST(RandomTrees, NothingButTargetsIsDeletedAndEveryOutcomeIsToldOnce) {
    if (std::getenv("CADCLEAN_SEED")) {
        checkTree(fromEnvironment("CADCLEAN_SEED", 0));
        return;
    }
    const unsigned trees = fromEnvironment("CADCLEAN_TREES", 3000);
    for (unsigned seed = 1; seed <= trees && !HasFatalFailure(); ++seed)
        checkTree(seed);
}
