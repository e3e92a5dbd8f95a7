// The pictures beside a picture, in natural name order, for going to the next and
// the previous picture of its folder: the files vexo-convert's folder walk takes
// (PICT names, and Mac files of pictures whatever their names).
#pragma once

#include <QString>
#include <QStringList>

// Whether the file at `path` is one of its folder's pictures, by the folder walk's
// rule (FolderWalkTakesEntry). A name that is not a PICT name is looked at once; the
// answer is kept while the file and the AppleDouble files beside it keep their size
// and time, so that asking again costs a few stats. Safe from any thread.
bool IsFolderPicture(const QString& path);

// The pictures (not folders, IsFolderPicture) of `folder`, full paths, in natural name order.
QStringList FolderPictures(const QString& folder);

// The picture `step` places from `current` in its folder (+1 next, -1 previous),
// stopping at the ends; empty when there is none.
QString StepInFolder(const QString& current, int step);

// "3 / 41" for a picture in its folder; empty when the picture is not one of them.
QString FolderPositionText(const QString& current);
