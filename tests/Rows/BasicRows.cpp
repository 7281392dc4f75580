/*
 * Registers four rows of utility modules, three of which must return their input bit for bit.
 * Interleave can do so because it lists EFXNODE_SWAP without the setting that the Swap row turns
 * on.
 */
#include "Module/Keys/UtilityKeys.h"
#include "Rows/Rows.h"

namespace qvapo::test {
namespace {

const Rows rows([] {
    return RowList{
        {.name = "Passthru", .modules = {EFXNODE_PASSTHRU}, .sound = Sound::Identical, .speed = 4000},
        {.name = "SilenceOnFailure", .modules = {EFXMOD_SILENCE_ON_FAILURE}, .sound = Sound::Identical},
        {.name = "Swap",
         .modules = {EFXNODE_SWAP},
         .on = {{PKEY_QV_SwapTestmix, true}},
         .speakers = Speakers::Remixed},
        {.name = "Interleave",
         .modules = {EFXNODE_SWAP, EFXMOD_INTERLEAVE},
         .options = {.endId = EDGE_PASSTHRU},
         .sound = Sound::Identical},
    };
});

}  // namespace
}  // namespace qvapo::test
