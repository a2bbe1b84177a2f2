// Accessible naming on macOS: the NSAccessibility label, help and title
// element of the control's view (and of the document view of a scrolled
// control such as a list), set through the Objective-C runtime.
#include "qivwxcontrols/accessible_naming.h"

#ifdef __WXOSX__

#include <CoreFoundation/CoreFoundation.h>
#include <objc/message.h>
#include <objc/runtime.h>
#include <wx/window.h>

namespace tarvio {

namespace {

// Checks for nil first, then whether the object's class answers the selector, so send_get and
// send_set skip a view that lacks an accessibility method instead of sending it a message it does
// not know.
bool responds(id object, const char* selector) {
    return object != nullptr &&
           class_respondsToSelector(object_getClass(object), sel_registerName(selector));
}

id send_get(id object, const char* selector) {
    // objc_msgSend has to be cast to the method's exact function type before the call; here that
    // is an object in and an object out.
    auto get = reinterpret_cast<id (*)(id, SEL)>(objc_msgSend);
    return responds(object, selector) ? get(object, sel_registerName(selector)) : nullptr;
}

void send_set(id object, const char* selector, id value) {
    auto set = reinterpret_cast<void (*)(id, SEL, id)>(objc_msgSend);
    if (responds(object, selector)) {
        set(object, sel_registerName(selector), value);
    }
}

// The control's view, and the view inside it when it scrolls.
void for_each_view(wxWindow* window, void (*apply)(id view, id value), id value) {
    if (window == nullptr) {
        return;
    }
    id view = static_cast<id>(window->GetHandle());
    apply(view, value);
    // send_get gives null for a view that does not answer documentView, so only a scrolling
    // control gets this second call.
    if (id document = send_get(view, "documentView")) {
        apply(document, value);
    }
}

void set_text(wxWindow* window, const wxString& text, void (*apply)(id view, id value)) {
    // Under the Create rule this function owns the string, so it is released once every view has
    // been given it.
    CFStringRef string = CFStringCreateWithCString(nullptr, text.utf8_str(), kCFStringEncodingUTF8);
    if (string == nullptr) {
        return;
    }
    // A CFStringRef is toll-free bridged to NSString, so it can be passed where an object is
    // expected.
    for_each_view(window, apply, (id)string);
    CFRelease(string);
}

}  // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    // A lambda that captures nothing converts to the plain function pointer that set_text and
    // for_each_view take.
    set_text(window, name,
             [](id view, id value) { send_set(view, "setAccessibilityLabel:", value); });
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    set_text(window, description,
             [](id view, id value) { send_set(view, "setAccessibilityHelp:", value); });
}

void set_accessible_labelled_by(wxWindow* window, wxWindow* label) {
    if (label == nullptr) {
        return;
    }
    // The label's own view becomes the title element of the control's view and of its document
    // view; for_each_view ignores a null window.
    for_each_view(
        window, [](id view, id value) { send_set(view, "setAccessibilityTitleUIElement:", value); },
        static_cast<id>(label->GetHandle()));
}

wxString get_accessible_name(wxWindow* window) {
    if (window == nullptr) {
        return {};
    }
    id view = static_cast<id>(window->GetHandle());
    auto string = (CFStringRef)send_get(view, "accessibilityLabel");
    if (string == nullptr) {
        return {};
    }
    // If the label's UTF-8 form plus its terminator needs more than 1024 bytes, CFStringGetCString
    // fails and the result is empty.
    char buffer[1024];
    if (!CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8)) {
        return {};
    }
    return wxString::FromUTF8(buffer);
}

}  // namespace tarvio

#endif  // __WXOSX__
