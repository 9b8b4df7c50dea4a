/** Where the frame already routes to a screen that a later version of the page brings. */
export function LaterScreen({ name, screen }: { name: string; screen: string }) {
  return (
    <section className="later" data-screen={screen}>
      <h2>{name}</h2>
      <p>{name} is not part of this version of the page yet.</p>
    </section>
  );
}
