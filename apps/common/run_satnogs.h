// What --from-satnogs (and the window's download) needs before the batch is read: the SatNOGS
// source's fetcher, with the token from the environment and the DB of conf.ini.
#pragma once

#include <functional>
#include <string>

#include "outputs/settings/settings_file.h"
#include "viewer/file_decoder.h"

namespace orvanta {

// The token of SATNOGS_DB_TOKEN, or empty when it is unset.
std::string SatnogsToken();

// Said when SATNOGS_DB_TOKEN is unset.
std::string SatnogsTokenMissingText();

// Gives the decoder's SatNOGS source its fetcher; false with `error` when this build cannot
// fetch or no token is set. `say` hears of waits and retries.
bool PrepareSatnogs(const Settings& settings, FileDecoder& decoder,
                    std::function<void(const std::string&)> say, std::string& error);

}  // namespace orvanta
