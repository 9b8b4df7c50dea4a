-- The chat: the keys of the AI providers, the caller the chat function serves, its budgets and records.

-- The AI providers' keys; only the functions read them, with the secret key.
create table private.provider_keys (
  provider_id uuid primary key references public.ai_providers (id) on delete cascade,
  api_key text not null check (char_length(api_key) between 8 and 512)
);
revoke all on private.provider_keys from public;

-- Today's tokens of one user, as my_usage_today tells the user and as the chat function checks them.
create function private.usage_today(p_user_id uuid) returns jsonb language sql stable security definer
set search_path = '' as $$
with me as (
    select p.id, p.domain_id, p.daily_token_limit from public.profiles p where p.id = p_user_id
  ), today as (
    select (now() at time zone 'Asia/Kolkata')::date as day
  ), usage as (
    select u.user_id, u.domain_id, u.input_tokens + u.output_tokens as tokens
      from public.usage_daily u, today where u.day = today.day
  ), used as (
    select coalesce((select sum(tokens) from usage, me where usage.user_id = me.id), 0)::bigint as mine,
           coalesce((select sum(tokens) from usage, me where usage.domain_id = me.domain_id), 0)::bigint as domain,
           coalesce((select sum(tokens) from usage), 0)::bigint as company
  ), lim as (
    select coalesce(
      least(me.daily_token_limit,
            (select b.daily_tokens from public.budgets b where b.scope = 'user' and b.scope_id = me.id::text)),
      (select b.user_daily_tokens from public.budgets b where b.scope = 'domain' and b.scope_id = me.domain_id),
      (select d.default_daily_tokens from public.domains d where d.id = me.domain_id),
      100000)::bigint as personal,
      (select b.daily_tokens from public.budgets b where b.scope = 'domain' and b.scope_id = me.domain_id) as domain,
      (select b.daily_tokens from public.budgets b where b.scope = 'client') as company
    from me
  )
  select jsonb_build_object(
    'day', today.day,
    'used_tokens', used.mine,
    'limit_tokens', lim.personal,
    'tokens_left', greatest(least(lim.personal - used.mine, lim.domain - used.domain, lim.company - used.company), 0))
  from today, used, lim
$$;
revoke all on function private.usage_today(uuid) from public;

create or replace function public.my_usage_today() returns jsonb language plpgsql stable security definer
set search_path = '' as $$
begin
  perform private.require_user();
  return private.usage_today(auth.uid());
end $$;

-- The signed-in caller of the chat function, asked with the caller's own token so that the database decides:
-- an enabled account, at aal2 when it has a second factor.
create function public.chat_caller() returns jsonb language plpgsql stable security definer
set search_path = '' as $$
declare
  v_profile public.profiles;
begin
  perform private.require_user();
  select * into v_profile from public.profiles p where p.id = auth.uid() and p.disabled_at is null;
  if not found then
    raise exception 'no enabled profile' using errcode = '42501';
  end if;
  return jsonb_build_object('userId', v_profile.id, 'domainId', v_profile.domain_id);
end $$;
revoke all on function public.chat_caller() from public, anon;
grant execute on function public.chat_caller() to authenticated;

-- What the chat function needs to decide on a question: the domain, the route that serves it (a user's own
-- route, else the domain's, else the default) with its key, the prompts of the last minute, today's tokens
-- and whether a monthly budget that blocks is used up.
create function public.svc_chat_context(p_user_id uuid, p_domain_id text, p_continue_from uuid)
returns jsonb language sql stable security definer set search_path = '' as $$
  with domain as (
    select d.* from public.domains d where d.id = p_domain_id
  ), route as (
    select r.* from public.ai_routes r
     where (r.scope = 'user' and r.scope_id = p_user_id::text)
        or (r.scope = 'domain' and r.scope_id = p_domain_id)
        or r.scope = 'default'
     order by case r.scope when 'user' then 0 when 'domain' then 1 else 2 end
     limit 1
  ), month_cost as (
    select coalesce(sum(u.cost_usd), 0) as usd,
           coalesce(sum(u.cost_usd) filter (where u.domain_id = p_domain_id), 0) as domain_usd
      from public.usage_daily u
     where date_trunc('month', u.day) = date_trunc('month', (now() at time zone 'Asia/Kolkata')::date)
  ), budget_reached as (
    select exists (
      select 1 from public.budgets b, month_cost, public.tenant_settings t
       where b.limit_action = 'block' and b.monthly_cost_limit is not null
         and (b.scope = 'client' or (b.scope = 'domain' and b.scope_id = p_domain_id))
         and (case b.scope when 'client' then month_cost.usd else month_cost.domain_usd end)
             * (case b.currency when 'INR' then t.usd_inr_rate else 1 end) >= b.monthly_cost_limit
    ) as reached
  )
  select jsonb_build_object(
    'domain', (select jsonb_build_object('id', d.id, 'enabled', d.enabled, 'tier', d.default_tier) from domain d),
    'route', (select jsonb_build_object(
        'provider', p.provider, 'baseUrl', p.base_url, 'apiKey', k.api_key, 'model', r.model,
        'maxOutputTokens', r.max_output_tokens, 'temperature', r.temperature,
        'classifier', case when r.classifier_model is null then null else jsonb_build_object(
          'provider', cp.provider, 'baseUrl', cp.base_url, 'apiKey', ck.api_key, 'model', r.classifier_model) end)
      from route r
      join public.ai_providers p on p.id = r.provider_id and p.status <> 'revoked'
      join private.provider_keys k on k.provider_id = p.id
      left join public.ai_providers cp on cp.id = r.classifier_provider_id and cp.status <> 'revoked'
      left join private.provider_keys ck on ck.provider_id = cp.id),
    'promptsLastMinute', (select count(*) from public.prompt_log l
                           where l.user_id = p_user_id and l.created_at > now() - interval '1 minute'),
    'tokensLeft', (private.usage_today(p_user_id) ->> 'tokens_left')::bigint,
    'monthlyBudgetReached', (select reached from budget_reached),
    'continueAllowed', p_continue_from is null or exists (
      select 1 from public.prompt_log l where l.id = p_continue_from and l.user_id = p_user_id))
$$;

-- A question as the guard decided on it.
create function public.svc_chat_record(
  p_user_id uuid, p_domain_id text, p_conversation_id text, p_session_id text, p_prompt text,
  p_decision text, p_stage text, p_provider text, p_model text
) returns uuid language sql security definer set search_path = '' as $$
  insert into public.prompt_log (user_id, domain_id, conversation_id, session_id, prompt, decision,
                                 stage, provider, model, status)
  values (p_user_id, p_domain_id, p_conversation_id, p_session_id, p_prompt, p_decision, p_stage,
          p_provider, p_model, case when p_decision = 'allowed' then null else 'filtered' end)
  returning id
$$;

-- An answer's outcome: its status and tokens, the day's usage at the model's prices, the answer kept for the
-- company's retention; returns the tokens left today.
create function public.svc_chat_finish(
  p_prompt_id uuid, p_status text, p_input_tokens bigint, p_output_tokens bigint, p_cached_tokens bigint,
  p_answer text, p_answer_sha256 text
) returns bigint language plpgsql security definer set search_path = '' as $$
declare
  v_log public.prompt_log;
  v_cost numeric;
  v_retention integer;
begin
  update public.prompt_log l set status = p_status, input_tokens = p_input_tokens, output_tokens = p_output_tokens,
         cached_tokens = p_cached_tokens
   where l.id = p_prompt_id and l.status is null
  returning * into v_log;
  if not found then
    raise exception 'no open prompt %', p_prompt_id using errcode = '22023';
  end if;
  insert into public.prompt_result (prompt_id, user_id, domain_id, status, answer_sha256)
  values (p_prompt_id, v_log.user_id, v_log.domain_id, p_status, p_answer_sha256);
  select coalesce((p_input_tokens - p_cached_tokens) * mp.input_per_mtok
                  + p_cached_tokens * coalesce(mp.cached_input_per_mtok, mp.input_per_mtok)
                  + p_output_tokens * mp.output_per_mtok, 0) / 1000000
    into v_cost
    from public.model_prices mp where mp.provider = v_log.provider and mp.model_id = v_log.model limit 1;
  insert into public.usage_daily as u (day, user_id, domain_id, provider, model, prompts, input_tokens,
                                       output_tokens, cached_tokens, cost_usd)
  values ((now() at time zone 'Asia/Kolkata')::date, v_log.user_id, coalesce(v_log.domain_id, ''),
          coalesce(v_log.provider, ''), coalesce(v_log.model, ''), 1, p_input_tokens, p_output_tokens,
          p_cached_tokens, coalesce(v_cost, 0))
  on conflict (day, user_id, domain_id, provider, model) do update
    set prompts = u.prompts + 1, input_tokens = u.input_tokens + excluded.input_tokens,
        output_tokens = u.output_tokens + excluded.output_tokens,
        cached_tokens = u.cached_tokens + excluded.cached_tokens, cost_usd = u.cost_usd + excluded.cost_usd;
  select t.answer_retention_days into v_retention from public.tenant_settings t;
  if v_retention > 0 and p_answer <> '' then
    insert into public.answer_store (prompt_id, user_id, domain_id, answer, expires_at)
    values (p_prompt_id, v_log.user_id, v_log.domain_id, p_answer, now() + make_interval(days => v_retention));
  end if;
  return (private.usage_today(v_log.user_id) ->> 'tokens_left')::bigint;
end $$;

revoke all on function public.svc_chat_context(uuid, text, uuid) from public, anon, authenticated;
revoke all on function public.svc_chat_record(uuid, text, text, text, text, text, text, text, text)
  from public, anon, authenticated;
revoke all on function public.svc_chat_finish(uuid, text, bigint, bigint, bigint, text, text)
  from public, anon, authenticated;
grant execute on function public.svc_chat_context(uuid, text, uuid),
  public.svc_chat_record(uuid, text, text, text, text, text, text, text, text),
  public.svc_chat_finish(uuid, text, bigint, bigint, bigint, text, text) to service_role;
