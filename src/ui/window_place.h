// Where the windows other than the main one open: where they were last when that is on a
// screen, else centred on the window that opened them; never larger than the screen. Their
// place is kept in the settings file, beside the main window's.
#pragma once

#include <QList>
#include <QRect>
#include <optional>
#include <string>
#include <string_view>

#include "profile_files.h"
#include "settings_keys.h"

class QWidget;

namespace window_place {

// "left,top,width,height" as a rectangle; nullopt for anything else or a size under 1.
std::optional<QRect> ParsePlace(std::string_view text);
std::string PlaceText(const QRect& place);

// Where a window of size opens: at stored when that overlaps an available area (moved
// wholly into the one it overlaps most), else centred on parent kept inside parentArea;
// its size never beyond that area.
QRect OpeningPlace(const std::optional<QRect>& stored, QSize size, const QRect& parent,
                   const QRect& parentArea, const QList<QRect>& availableAreas);

// From the first show on, window opens by OpeningPlace (near its parent widget, or the
// primary screen's middle without one) and its place goes to key in the settings file
// each time it is hidden. A fixed-size window keeps its size.
void Remember(QWidget* window, const settings_keys::Key& key, const profile_files::Places& places);

}  // namespace window_place
