#include "Module/Keys/EqDynamicsKeys.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

const Rows rows([] {
    return RowList{
        {.name = "BandSection",
         .modules = {EFXNODE_ORIM_BANDSPLIT, EFXNODE_ORIM_BANDCOMBINE},
         .on = {{QVPKEY_ORIM_BandSplit_Enable, true}, {QVPKEY_ORIM_BandCombine_Enable, true}},
         .formats = stereo(96000),
         .sound = Sound::Transparent,
         .speed = 800},
    };
});

}  // namespace
}  // namespace qvapo::test
