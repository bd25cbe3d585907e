// The C++ reader of lcdtext-sim's waveform. Fault guarded against: a waveform held against
// another by levels read wrongly (a change taken at the wrong time, the first of two changes at
// one time taken for the level, as GTKWave's fst2vcd writes its first time), so that two
// panels that differ compare equal or two that agree do not. A failure shows the levels read.
#include "vcd_edges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {
namespace {

// Three wires as lcdtext-sim --vcd declares them: E at rest low, then a write cycle (E up at
// 10, down at 30 with RS high and D0 set), E up again at 50; GTKWave's dump gives D0 twice at
// time 0.
const std::string kHeader =
    "$timescale 1 us $end\n$scope module panel $end\n$var wire 1 ! RS $end\n"
    "$var wire 1 # E $end\n$var wire 1 $ D0 $end\n$upscope $end\n$enddefinitions $end\n";

TEST(VcdEdges, ReadsTheLevelsAtTheStartAndAtEachEdgeOfEFromItsFirstFall) {
  struct Case {
    const char* what;
    std::string changes;
    std::string start;
    std::vector<std::string> edges;
  };
  const Case cases[] = {
      {"a cycle, then E up again",
       "#0\n$dumpvars\n0!\n0#\n1$\n0$\n$end\n#10\n1#\n1!\n#20\n1$\n#30\n0#\n#50\n1#\n",
       "RS=0 E=0 D0=0",
       {"RS=1 E=0 D0=1", "RS=1 E=1 D0=1"}},
      {"E high from the start, first down at 20",
       "#0\n$dumpvars\n1!\n1#\n0$\n$end\n#20\n0#\n#30\n1#\n",
       "RS=1 E=1 D0=0",
       {"RS=1 E=0 D0=0", "RS=1 E=1 D0=0"}},
      {"E never falls", "#0\n$dumpvars\n0!\n0#\n0$\n$end\n#10\n1#\n1$\n", "RS=0 E=0 D0=0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LevelsAtStart(kHeader + c.changes), c.start);
    EXPECT_EQ(LevelsAtEdgesOfE(kHeader + c.changes), c.edges);
  }
}

}  // namespace
}  // namespace testsupport
