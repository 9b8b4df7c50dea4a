/** The failure of the form's last submit, when there is one. */
export function FormError({ message }: { message: string | null }) {
  if (message === null) return null;
  return (
    <p className="message" role="alert">
      {message}
    </p>
  );
}
