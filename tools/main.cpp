// varneld_datagen <output folder>: writes the generated part of the game's data set (pictures,
// models, collision files, sounds, fonts) beside the hand-written text data.
#include <cstdio>

#include "tools/datagen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varneld_datagen <output folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    bool ok = true;
    ok = datagen::MakePictures(root) && ok;
    ok = datagen::MakeStages(root) && ok;
    ok = datagen::MakeModels(root) && ok;
    ok = datagen::MakeSounds(root) && ok;
    ok = datagen::MakeFonts(root) && ok;
    if (!ok) {
        std::fprintf(stderr, "varneld_datagen: the data set is incomplete\n");
        return 1;
    }
    return 0;
}
