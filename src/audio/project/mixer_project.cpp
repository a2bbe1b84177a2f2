#include "audio/project/mixer_project.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "audio/mixer/mixer.h"
#include "config/defaults.h"
#include "config/record_values.h"
#include "utils/source_check.h"

namespace tarvio {

namespace {

bool is_address(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

/// A sound-card deck whose device did not open keeps the device the record
/// names; a record without a usable device is not kept.
void keep_missing_input(Deck& deck, const Record& record) {
    const auto name = record_text(record, "soundcard_device_name").value_or("");
    std::optional<std::int64_t> id;
    try {
        id = record_int(record, "soundcard_device_id");
    } catch (const std::invalid_argument&) {
    }
    if (id && *id >= 0 && *id <= std::numeric_limits<int>::max() && !name.empty())
        deck.keep_missing_input(static_cast<int>(*id), name);
}

}  // namespace

ProjectData MixerProject::get_project_data(const Mixer& mixer) {
    ProjectData data;
    data.mixer = mixer.to_dict();
    for (int i = 0; i < mixer.num_decks; ++i) {
        const Deck& deck = *mixer.get_deck(i);
        data.decks.push_back(deck.to_dict());
        data.deck_effects.push_back(deck.get_effects_dict());
    }
    data.master_effects = mixer.get_master_effects_dict();
    return data;
}

std::vector<int> MixerProject::load_project_data(Mixer& mixer, const ProjectData& data) {
    if (data.mixer)
        mixer.from_dict(*data.mixer);

    std::vector<int> failed;
    const std::size_t decks =
        std::min(data.decks.size(), static_cast<std::size_t>(mixer.num_decks));
    for (std::size_t i = 0; i < decks; ++i) {
        const Record& record = data.decks[i];
        if (record.empty())
            continue;
        Deck& deck = *mixer.get_deck(static_cast<int>(i));
        // A new source: the audio decoded for the old one is dropped.
        mixer.install_deck_audio(deck.deck_id, nullptr);
        if (deck.from_dict(record))
            continue;
        failed.push_back(deck.deck_id);
        if (record_text(record, "source_type") == SOURCE_TYPE_SOUNDCARD_INPUT) {
            keep_missing_input(deck, record);
            continue;
        }
        auto file = record_text(record, "file").value_or("");
        // Kept to be found again, unless it is too long to be a source.
        if (!file.empty() && !is_address(file) && !SourceCheck::too_long(file))
            deck._keep_missing_file(file);
    }

    mixer.load_master_effects_dict(data.master_effects);
    const std::size_t chains =
        std::min(data.deck_effects.size(), static_cast<std::size_t>(mixer.num_decks));
    for (std::size_t i = 0; i < chains; ++i)
        mixer.get_deck(static_cast<int>(i))->load_effects_dict(data.deck_effects[i]);
    return failed;
}

}  // namespace tarvio
