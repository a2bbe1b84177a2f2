/*
 * Gathers the plugin fault texts of each deck's effect chain and then of the master chain, each
 * prefixed with where it came from, into one list for the mixer.
 */
#include "audio/mixer/plugin_fault_collector.h"

#include "audio/decks/deck.h"
#include "audio/effects/effect_chain.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

std::vector<std::string> PluginFaultCollector::collect() {
    std::vector<std::string> texts;
    for (int i = 0; i < mixer_.num_decks; ++i) {
        Deck* deck = mixer_.get_deck(i);
        // Missing decks and decks without an effect chain are skipped; labels count from one, so
        // index 0 is reported as Deck 1.
        if (deck == nullptr || !deck->effects)
            continue;
        for (const std::string& text : deck->effects->collect_plugin_faults())
            texts.push_back("Deck " + std::to_string(i + 1) + ": " + text);
    }
    for (const std::string& text : mixer_.master_effects().collect_plugin_faults())
        texts.push_back("Master: " + text);
    return texts;
}

}  // namespace tarvio
