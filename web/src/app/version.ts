/** The application version this page is built for. */
export const APP_VERSION = "1.1.0";
