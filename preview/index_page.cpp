// The page that shows a series of screen pictures in order.
#include <string>

#include "preview/screen_picture.h"

namespace preview {

// Builds the whole HTML page as one string: a style sheet whose sizes come from the layout
// constants, the heading, then a section for each entry in the order given. Title, names and file
// names pass through XmlEscaped before they enter the markup. With no entries the page has just
// its heading.
std::string IndexPage(std::string_view title, std::span<const PageEntry> entries) {
  const std::string shown_title = XmlEscaped(title);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      shown_title + "</title>\n<style>\n";
  // Fixed heights, no margins of the browser's own: every picture has a known place.
  out +=
      "body { margin: 0; background: #202020; color: #DDDDDD; "
      "font: 16px/1 \"DejaVu Sans\", sans-serif; }\n";
  out += "h1 { margin: 0; height: " + std::to_string(kPageHeadingHeight) +
         "px; line-height: " + std::to_string(kPageHeadingHeight) +
         "px; padding-left: 10px; font-size: 24px; }\n";
  // Must stay the step PictureTop uses; what caption and picture leave over is the gap below the
  // picture.
  out += "section { height: " + std::to_string(kSectionHeight) + "px; }\n";
  out += "h2 { margin: 0; height: " + std::to_string(kCaptionHeight) +
         "px; line-height: " + std::to_string(kCaptionHeight) +
         "px; padding-left: 10px; font-size: 16px; }\n";
  // As a block the image gets no inline baseline gap beneath it.
  out += "img { display: block; width: " + std::to_string(kPictureWidth) +
         "px; height: " + std::to_string(kPictureHeight) + "px; }\n";
  out += "</style>\n</head>\n<body>\n<h1>" + shown_title + "</h1>\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Numbers and ids count from 1, while PictureTop counts from 0.
    const std::string number = std::to_string(i + 1);
    const std::string name = XmlEscaped(entries[i].name);
    out += "<section id=\"screen-" + number + "\">\n<h2>" + number + ". " + name +
           "</h2>\n<img src=\"" + XmlEscaped(entries[i].file) + "\" alt=\"" + name + "\" width=\"" +
           std::to_string(kPictureWidth) + "\" height=\"" + std::to_string(kPictureHeight) +
           "\">\n</section>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace preview
