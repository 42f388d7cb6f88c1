#pragma once
// The private folder of this run's print pages. The syntax editor writes each page there and hands
// it to the desktop's browser; the folder, with every page in it, goes when the application object
// ends (and at the latest when the program ends), so no printed text stays behind in the temporary
// folder.

#include <QString>

class PrintPageFolder {
public:
    // The folder's path, made (mode 0700, in the temporary folder) on first use or after remove().
    // Throws IOException when it cannot be made.
    static QString path();
    // Removes the folder with every page in it; a later path() makes a new one. Runs by itself when
    // the application object ends.
    static void remove();
};
