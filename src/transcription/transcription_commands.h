#pragma once
#include "commands/dispatcher.h"

namespace orlenta {

// transcribe_voice: a voice clip from an account window's voice script to text.
void register_transcription_commands(CommandTable& table);

// The command body; answers the text or throws CommandError with one short code.
std::string transcribe_voice(App& app, const Call& call);

}  // namespace orlenta
