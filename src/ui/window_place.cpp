#include "window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <vector>

namespace window_place {

namespace {

// Watches one window: places it at its first show, stores its place when hidden.
class PlaceKeeper : public QObject {
  public:
    PlaceKeeper(QWidget* window, const settings_keys::Key& key, profile_files::Places places)
        : QObject(window), window_(window), key_(key), places_(std::move(places)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        if (event->type() == QEvent::Show && !placed_) {
            placed_ = true;
            Place();
        } else if (event->type() == QEvent::Hide && placed_) {
            const std::string text = PlaceText(QRect(window_->pos(), window_->size()));
            const profile_files::CfgEntry entry[] = {{key_, text}};
            profile_files::WriteCfgAll(places_, entry);
        }
        return false;
    }

  private:
    void Place() {
        const QWidget* parent =
            window_->parentWidget() ? window_->parentWidget()->window() : nullptr;
        QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        QList<QRect> areas;
        for (const QScreen* each : QGuiApplication::screens())
            areas.append(each->availableGeometry());
        const QRect area = screen->availableGeometry();
        const QRect parentFrame = parent && parent->isVisible() ? parent->frameGeometry() : area;
        std::optional<QRect> stored = ParsePlace(profile_files::ReadCfg(places_, key_));
        const bool fixed = window_->minimumSize() == window_->maximumSize();
        if (stored && fixed) stored->setSize(window_->size());
        const QRect place = OpeningPlace(stored, window_->size(), parentFrame, area, areas);
        if (!fixed) window_->resize(place.size());
        window_->move(place.topLeft());
    }

    QWidget* window_;
    const settings_keys::Key& key_;
    profile_files::Places places_;
    bool placed_ = false;
};

QRect Inside(QRect place, const QRect& area) {
    place.setWidth(std::min(place.width(), area.width()));
    place.setHeight(std::min(place.height(), area.height()));
    place.moveLeft(std::clamp(place.left(), area.left(), area.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), area.top(), area.bottom() + 1 - place.height()));
    return place;
}

}  // namespace

std::optional<QRect> ParsePlace(std::string_view text) {
    int values[4] = {};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        const auto [stop, error] = std::from_chars(at, end, values[i]);
        if (error != std::errc()) return std::nullopt;
        at = stop;
        if (i < 3) {
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
    }
    if (at != end || values[2] < 1 || values[3] < 1) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::string PlaceText(const QRect& place) {
    return std::to_string(place.left()) + ',' + std::to_string(place.top()) + ',' +
           std::to_string(place.width()) + ',' + std::to_string(place.height());
}

QRect OpeningPlace(const std::optional<QRect>& stored, QSize size, const QRect& parent,
                   const QRect& parentArea, const QList<QRect>& availableAreas) {
    if (stored) {
        const QRect* best = nullptr;
        long long bestOverlap = 0;
        for (const QRect& area : availableAreas) {
            const QRect overlap = area.intersected(*stored);
            const long long covered =
                overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
            if (covered > bestOverlap) {
                bestOverlap = covered;
                best = &area;
            }
        }
        if (best) return Inside(*stored, *best);
    }
    QRect place(QPoint(0, 0), size);
    place.moveCenter(parent.center());
    return Inside(place, parentArea);
}

void Remember(QWidget* window, const settings_keys::Key& key, const profile_files::Places& places) {
    new PlaceKeeper(window, key, places);
}

}  // namespace window_place
