// Directory links of the fixture under d:\links\child, real Unix symbolic links
// that Wine shows as directories with the reparse-point bit:
//   up -> ..    self -> .    top -> ../..  (the drive root)
//   sibling -> ../other      down -> plain (a folder inside child)
// and under d:\links\other:  back -> ../child
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

struct LinkCase {
    const char* path;
    bool loops;
};

TEST(DirectoryLinksTest, OnlyALinkToItsOwnParentChainLoops) {
    const LinkCase cases[] = {
        {"d:\\links\\child\\up\\", true},
        {"d:\\links\\child\\self\\", true},
        {"d:\\links\\child\\top\\", true},
        {"d:\\links\\child\\sibling\\", false},
        {"d:\\links\\child\\down\\", false},
        {"d:\\links\\child\\plain\\", false},
        {"d:\\links\\", false},
        {"d:\\", false},
        {"d:\\links\\missing\\", false},
        // Through a link, the ancestors are the directories of the path walked:
        // back -> ../child leads to child, which this path passes through.
        {"d:\\links\\child\\sibling\\back\\", true},
        {"d:\\links\\other\\back\\", false},
        {"d:\\links\\child\\up\\child\\up\\", true},
        // A plain directory that is its own ancestor only by way of a link above it.
        {"d:\\links\\child\\up\\child\\", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isLinkToAncestor(c.path), c.loops);
    }
}

}  // namespace
