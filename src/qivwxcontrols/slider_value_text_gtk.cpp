// Slider value texts on GTK. The accessible object of a GtkScale answers
// AtkValue's get_value_and_text with the adjustment's value and no text;
// the first time a text is set, that answer is extended for scales: a
// scale that carries a text (object data on its accessible object) gives
// it as the value text, every other scale answers as before.
#include "qivwxcontrols/slider_value_text.h"

#ifdef __WXGTK__

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <wx/slider.h>

#include "qivwxcontrols/gtk_widget_search.h"

namespace tarvio {

namespace {

constexpr const char* kTextKey = "tarvio-slider-value-text";

using GetValueAndText = void (*)(AtkValue*, gdouble*, gchar**);

// The scale accessible type's own implementation, kept once patched.
GetValueAndText original_get_value_and_text = nullptr;

// The numeric value through the older interface, for a class that had no
// get_value_and_text of its own.
double current_value(AtkValue* value) {
    GValue number = G_VALUE_INIT;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_value_get_current_value(value, &number);
    G_GNUC_END_IGNORE_DEPRECATIONS
    double result = 0.0;
    if (G_VALUE_HOLDS_DOUBLE(&number)) {
        result = g_value_get_double(&number);
    }
    if (G_IS_VALUE(&number)) {
        g_value_unset(&number);
    }
    return result;
}

void get_value_and_text_with_label(AtkValue* value, gdouble* current, gchar** text) {
    if (original_get_value_and_text != nullptr) {
        original_get_value_and_text(value, current, text);
    } else {
        if (current != nullptr) {
            *current = current_value(value);
        }
        if (text != nullptr) {
            *text = nullptr;
        }
    }
    const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(value), kTextKey));
    if (shown != nullptr && text != nullptr) {
        g_free(*text);
        *text = g_strdup(shown);
    }
}

GtkWidget* find_scale(GtkWidget* widget) {
    return find_gtk_widget(widget, [](GtkWidget* w) -> gboolean { return GTK_IS_SCALE(w); });
}

AtkObject* scale_accessible(wxSlider* slider) {
    if (slider == nullptr) {
        return nullptr;
    }
    GtkWidget* scale = find_scale(static_cast<GtkWidget*>(slider->GetHandle()));
    return scale != nullptr ? gtk_widget_get_accessible(scale) : nullptr;
}

// Extends the value interface of the scale's accessible class once. Each
// class that implements an interface has its own copy of the interface's
// functions, so only scales are affected.
bool patch_value_interface(AtkObject* accessible) {
    auto* iface = static_cast<AtkValueIface*>(
        g_type_interface_peek(G_OBJECT_GET_CLASS(accessible), ATK_TYPE_VALUE));
    if (iface == nullptr) {
        return false;
    }
    if (iface->get_value_and_text != get_value_and_text_with_label) {
        original_get_value_and_text = iface->get_value_and_text;
        iface->get_value_and_text = get_value_and_text_with_label;
    }
    return true;
}

}  // namespace

void set_slider_value_text(wxSlider* slider, const wxString& text) {
    AtkObject* accessible = scale_accessible(slider);
    if (accessible == nullptr || !patch_value_interface(accessible)) {
        return;
    }
    g_object_set_data_full(G_OBJECT(accessible), kTextKey, g_strdup(text.utf8_str()), g_free);
}

wxString get_slider_value_text(wxSlider* slider) {
    AtkObject* accessible = scale_accessible(slider);
    if (accessible == nullptr) {
        return {};
    }
    const auto* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(accessible), kTextKey));
    return shown != nullptr ? wxString::FromUTF8(shown) : wxString();
}

}  // namespace tarvio

#endif  // __WXGTK__
