// Takes fenced code out of a streamed answer, as company rules keep software code out of answers. Text goes
// on at once; only a line that may still turn out to open or close a fence waits for its end.
export class CodeFilter {
  suppressed = false;
  private line = '';
  private passing = false;
  private inCode = false;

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
    const rest = this.isFence() || this.inCode ? '' : this.line;
    if (this.isFence() || (this.inCode && this.line !== '')) this.suppressed = true;
    this.line = '';
    return rest;
  }

  private endLine(): string {
    const wasPassing = this.passing;
    this.passing = false;
    const line = this.line;
    this.line = '';
    if (wasPassing) return '\n';
    if (this.fenceOf(line)) {
      this.inCode = !this.inCode;
      this.suppressed = true;
      return '';
    }
    if (this.inCode) return '';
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
