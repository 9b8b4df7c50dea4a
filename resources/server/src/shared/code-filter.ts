// Takes fenced code out of a streamed answer, as company rules keep software code out of answers. Text goes
// on at once; only a line that may still turn out to open or close a fence waits for its end. A block whose info
// string is `keptInfo` is no code: it leaves the text too, and the first one that closes is kept in `kept`.
export class CodeFilter {
  suppressed = false;
  kept: string | null = null;
  private line = '';
  private passing = false;
  private inCode = false;
  private block: string | null = null;

  constructor(private readonly keptInfo: string | null = null) {}

  push(text: string): string {
    let out = '';
    for (const char of text) {
      if (char === '\n') {
        out += this.endLine();
        continue;
      }
      if (this.passing) {
        out += char;
        continue;
      }
      this.line += char;
      if (!this.mayBeFence()) {
        if (this.inCode) continue;
        out += this.line;
        this.line = '';
        this.passing = true;
      }
    }
    return out;
  }

  /** The answer ended: a line still held back goes out unless it is code. */
  end(): string {
    if (this.line === '') return '';
    // The held line ends as if a line end had come, without adding one.
    return this.endLine().replace(/\n$/, '');
  }

  private endLine(): string {
    const wasPassing = this.passing;
    this.passing = false;
    const line = this.line;
    this.line = '';
    if (wasPassing) return '\n';
    if (this.fenceOf(line)) {
      if (!this.inCode && this.keptInfo !== null && line.trim().replace(/^(`{3,}|~{3,})/, '').trim() === this.keptInfo) {
        this.block = '';
      } else if (this.inCode && this.block !== null) {
        this.kept ??= this.block;
        this.block = null;
      } else {
        this.suppressed = true;
      }
      this.inCode = !this.inCode;
      return '';
    }
    if (this.inCode) {
      if (this.block !== null) this.block += `${line}\n`;
      return '';
    }
    return `${line}\n`;
  }

  private mayBeFence(): boolean {
    const trimmed = this.line.trimStart();
    if (this.line.length - trimmed.length > 3) return this.inCode;
    return trimmed.length < 3 ? '```'.startsWith(trimmed) || '~~~'.startsWith(trimmed) || this.inCode
      : this.isFence() || this.inCode;
  }

  private isFence(): boolean {
    return this.fenceOf(this.line);
  }

  private fenceOf(line: string): boolean {
    return /^ {0,3}(```|~~~)/.test(line);
  }
}
