#pragma once
// What the host hands to the engine when it starts it.
#include <engine/EngineApi.h>

#include <string>
#include <vector>

namespace host {

// Name of the assets folder inside "data".
inline constexpr const char *assetFolderName = "zomly_assets";

struct ProjectSettings
{
    std::string assetPath;
    std::string icuDataPath;
    std::string aotLibraryPath;
    std::string entryPointName; // empty: the application's default entry
    std::vector<std::string> entryPointArguments;
    ZomlyEngineOptions engineOptions{}; // all zero: the engine's defaults
};

// Paths under a data folder, kept relative: the engine takes them from the executable's folder.
inline ProjectSettings projectSettingsFor(const std::string &dataFolder)
{
    ProjectSettings s;
    s.assetPath = dataFolder + "/" + assetFolderName;
    s.icuDataPath = dataFolder + "/icudtl.dat";
    s.aotLibraryPath = dataFolder + "/app.so";
    return s;
}

} // namespace host
