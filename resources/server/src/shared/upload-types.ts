// The file types a company may allow for upload, each with its extensions and the one MIME type it is sent as.
const TYPES: Record<string, { extensions: readonly string[]; mimeType: string }> = {
  pdf: { extensions: ['pdf'], mimeType: 'application/pdf' },
  docx: { extensions: ['docx'], mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' },
  xlsx: { extensions: ['xlsx'], mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' },
  pptx: { extensions: ['pptx'], mimeType: 'application/vnd.openxmlformats-officedocument.presentationml.presentation' },
  txt: { extensions: ['txt'], mimeType: 'text/plain' },
  csv: { extensions: ['csv'], mimeType: 'text/csv' },
  png: { extensions: ['png'], mimeType: 'image/png' },
  jpg: { extensions: ['jpg', 'jpeg'], mimeType: 'image/jpeg' },
};

// The last component's text after its last dot (a leading dot does not count), without trailing dots and
// spaces, in lower case.
function extensionOf(fileName: string): string {
  const name = (fileName.split(/[\\/]/).at(-1) ?? '').replace(/[. ]+$/, '');
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

// The upload type of a file name sent with this MIME type, or null when they name none or disagree.
export function uploadTypeOf(fileName: string, mimeType: string): string | null {
  const extension = extensionOf(fileName);
  for (const [type, entry] of Object.entries(TYPES)) {
    if (entry.extensions.includes(extension)) return entry.mimeType === mimeType ? type : null;
  }
  return null;
}

// The file-name part of a storage path: characters the storage refuses in object names become "_".
export function objectNameOf(fileName: string): string {
  const name = (fileName.split(/[\\/]/).at(-1) ?? '').replace(/[^A-Za-z0-9_!\-.*'() &$@=;:+,]/g, '_').slice(-200);
  return name.replace(/^[ .]+/, '_') || 'file';
}
