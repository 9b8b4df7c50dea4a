// The writer's bundled font files: each module is a font container for its addFontContainer.
declare module "pdfmake/build/fonts/Roboto";
declare module "pdfmake/build/standard-fonts/Times";
declare module "pdfmake/build/standard-fonts/Helvetica";
declare module "pdfmake/build/standard-fonts/Courier";
