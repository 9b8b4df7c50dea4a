-- Domain policies, AI providers, routes, prices, budgets, the prompt log and daily usage.

create table public.domain_policies (
  id bigint generated always as identity primary key,
  domain_id text not null references public.domains (id),
  policy_json jsonb not null default '{}' check (jsonb_typeof(policy_json) = 'object'),
  active boolean not null default true,
  created_at timestamptz not null default now(),
  created_by uuid references public.profiles (id) on delete set null
);
create index domain_policies_domain on public.domain_policies (domain_id, created_at desc);

create table public.ai_providers (
  id uuid primary key default gen_random_uuid(),
  provider text not null check (provider in ('anthropic', 'openai', 'google', 'azure_openai')),
  label text not null check (char_length(label) between 1 and 80),
  base_url text check (base_url ~ '^https://'),
  key_last4 text not null check (char_length(key_last4) = 4),
  status text not null default 'untested' check (status in ('untested', 'active', 'error', 'revoked')),
  last_tested_at timestamptz,
  last_message text check (char_length(last_message) <= 200),
  created_at timestamptz not null default now(),
  check (provider <> 'azure_openai' or base_url is not null)
);

create table public.ai_routes (
  id uuid primary key default gen_random_uuid(),
  scope text not null check (scope in ('default', 'domain', 'user')),
  scope_id text,
  provider_id uuid not null references public.ai_providers (id),
  model text not null check (char_length(model) between 1 and 120),
  classifier_provider_id uuid references public.ai_providers (id),
  classifier_model text check (char_length(classifier_model) between 1 and 120),
  max_output_tokens integer check (max_output_tokens between 1 and 64000),
  temperature numeric(3, 2) check (temperature between 0 and 2),
  updated_at timestamptz not null default now(),
  check ((scope = 'default') = (scope_id is null)),
  check ((classifier_provider_id is null) = (classifier_model is null))
);
create unique index ai_routes_scope on public.ai_routes (scope, coalesce(scope_id, ''));

create table public.model_prices (
  id uuid primary key default gen_random_uuid(),
  provider text not null check (provider in ('anthropic', 'openai', 'google', 'azure_openai')),
  model_id text check (char_length(model_id) between 1 and 120),
  display_name text not null check (char_length(display_name) between 1 and 120),
  tier text not null check (tier in ('premium', 'standard', 'economy')),
  classifier boolean not null default false,
  input_per_mtok numeric(12, 4) check (input_per_mtok between 0 and 99999999.9999),
  cached_input_per_mtok numeric(12, 4) check (cached_input_per_mtok between 0 and 99999999.9999),
  output_per_mtok numeric(12, 4) check (output_per_mtok between 0 and 99999999.9999),
  updated_at timestamptz not null default now()
);

create table public.budgets (
  id uuid primary key default gen_random_uuid(),
  scope text not null check (scope in ('client', 'domain', 'user')),
  scope_id text,
  daily_tokens bigint check (daily_tokens between 1 and 1000000000),
  user_daily_tokens bigint check (user_daily_tokens between 1 and 1000000000),
  monthly_cost_limit numeric(14, 2) check (monthly_cost_limit between 0 and 999999999999.99),
  currency text not null default 'INR' check (currency in ('INR', 'USD')),
  alert_pcts integer[] not null default array[80, 100]
    check (cardinality(alert_pcts) between 1 and 4 and alert_pcts <@ array[50, 60, 70, 75, 80, 90, 95, 100]),
  limit_action text not null default 'block' check (limit_action in ('block', 'notify')),
  updated_at timestamptz not null default now(),
  check ((scope = 'client') = (scope_id is null)),
  check (scope = 'domain' or user_daily_tokens is null)
);
create unique index budgets_scope on public.budgets (scope, coalesce(scope_id, ''));

create table public.prompt_log (
  id uuid primary key default gen_random_uuid(),
  user_id uuid references public.profiles (id) on delete set null,
  domain_id text references public.domains (id),
  device_id text,
  conversation_id text,
  session_id text,
  prompt text not null,
  decision text not null check (decision in ('allowed', 'blocked', 'clarify')),
  stage text check (stage in ('rate', 'limit', 'rules', 'classifier')),
  provider text,
  model text,
  status text check (status in ('ok', 'stopped', 'error', 'filtered')),
  input_tokens bigint not null default 0,
  output_tokens bigint not null default 0,
  cached_tokens bigint not null default 0,
  created_at timestamptz not null default now()
);
create index prompt_log_user_created on public.prompt_log (user_id, created_at desc);
create index prompt_log_created on public.prompt_log (created_at);

create table public.usage_daily (
  day date not null,
  user_id uuid not null references public.profiles (id) on delete cascade,
  domain_id text not null default '',
  provider text not null default '',
  model text not null default '',
  prompts integer not null default 0,
  input_tokens bigint not null default 0,
  output_tokens bigint not null default 0,
  cached_tokens bigint not null default 0,
  cost_usd numeric(16, 6) not null default 0,
  primary key (day, user_id, domain_id, provider, model)
);

alter table public.domain_policies enable row level security;
alter table public.ai_providers enable row level security;
alter table public.ai_routes enable row level security;
alter table public.model_prices enable row level security;
alter table public.budgets enable row level security;
alter table public.prompt_log enable row level security;
alter table public.usage_daily enable row level security;
revoke all on public.domain_policies, public.ai_providers, public.ai_routes, public.model_prices, public.budgets,
  public.prompt_log, public.usage_daily from anon, authenticated;
grant select on public.domain_policies, public.ai_providers, public.ai_routes, public.model_prices, public.budgets,
  public.prompt_log, public.usage_daily to authenticated;

create policy domain_policies_signed_in on public.domain_policies for select to authenticated using (true);
create policy ai_providers_admins on public.ai_providers for select to authenticated using ((select private.is_admin()));
create policy ai_routes_admins on public.ai_routes for select to authenticated using ((select private.is_admin()));
create policy model_prices_admins on public.model_prices for select to authenticated using ((select private.is_admin()));
create policy budgets_admins on public.budgets for select to authenticated using ((select private.is_admin()));
create policy prompt_log_own_or_admin on public.prompt_log for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_admin()));
create policy usage_daily_own_or_admin on public.usage_daily for select to authenticated
  using (user_id = (select auth.uid()) or (select private.is_admin()));

-- Today's tokens of the caller; the day turns at midnight in India.
create function public.my_usage_today() returns jsonb language sql stable security definer set search_path = '' as $$
  with me as (
    select p.id, p.domain_id, p.daily_token_limit from public.profiles p where p.id = auth.uid()
  ), today as (
    select (now() at time zone 'Asia/Kolkata')::date as day
  ), used as (
    select coalesce(sum(u.input_tokens + u.output_tokens), 0)::bigint as tokens
    from public.usage_daily u, me, today where u.user_id = me.id and u.day = today.day
  ), lim as (
    select coalesce(
      me.daily_token_limit,
      (select b.user_daily_tokens from public.budgets b where b.scope = 'domain' and b.scope_id = me.domain_id),
      (select d.default_daily_tokens from public.domains d where d.id = me.domain_id),
      100000)::bigint as tokens
    from me
  )
  select jsonb_build_object(
    'day', today.day,
    'used_tokens', used.tokens,
    'limit_tokens', lim.tokens,
    'tokens_left', greatest(lim.tokens - used.tokens, 0))
  from today, used, lim
$$;
revoke all on function public.my_usage_today() from public, anon;
grant execute on function public.my_usage_today() to authenticated;
