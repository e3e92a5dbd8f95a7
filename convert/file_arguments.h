// The FILE operands of the command-line converter and the names of a file list.
// A folder stands for the files in it whose names end in ".pct", ".pict" or ".pic"
// in any letter case, in name order (byte order, whatever the locale); with recursion its
// sub-folders follow, each in name order, and their files keep their folder below
// the destination. Anything else is taken as a file path exactly as given.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "convert/convert_files.h"
#include "platform/file_list.h"

struct FileArgumentError {
    std::string path;
    int osError = 0;  // errno of the failed folder read
};

// A folder operand of a walk without recursion that holds no pictures itself but
// has some in its sub-folders: most likely the user meant -r.
struct FolderWithoutPictures {
    std::string path;
    int picturesBelow = 0;
};

struct ExpandedFiles {
    std::vector<ConversionInput> inputs;
    std::vector<FileArgumentError> errors;  // folders that could not be read, passed over
    std::vector<FolderWithoutPictures> foldersWithoutPictures;
};

// Hidden names (beginning with a dot) are left out of folders, as a shell pattern
// would leave them; a recursive walk does not follow links to folders, so it
// cannot go round in a circle.
ExpandedFiles ExpandFileArguments(const std::vector<std::string>& operands, bool recursive);

// One operand's part of ExpandFileArguments, added to `out`.
void ExpandFileArgument(const std::string& operand, bool recursive, ExpandedFiles& out);

// The inputs of a run: the operands' first (expanded beforehand), then the names of
// a file list, read as the walk asks for them and each expanded as an operand is. A
// folder of the list that cannot be read, a name longer than a path may be and a
// list that cannot be read further are entries of the walk (ConversionInput::refusal),
// reported at their place; the walk holds at most the files it has under way, and
// the list reader one name, however long the list or its lines are.
class CListedFiles : public CConversionInputs {
public:
    // list may be null (no list); listName as the user gave it, for messages.
    CListedFiles(std::vector<ConversionInput> first, CFileListReader* list, std::string listName, bool recursive);
    bool Next(ConversionInput& input) override;

private:
    void ReadListEntry();

    std::deque<ConversionInput> m_pending;
    CFileListReader* m_pList;  // null once the list is over
    std::string m_strListName;
    bool m_bRecursive;
};
